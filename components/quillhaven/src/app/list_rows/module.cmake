# Two list bodies that the settings tab and the replay views draw.
qh_component(quillhaven-app-list-rows
  SOURCES src/app/list_rows/list_rows.cpp
  DEPS krev-core qh_imgui
  PRIVATE_DEPS quillhaven-state-tabs quillhaven-i18n)
