# Files dropped on the window.
qh_component(quillhaven-app-file-drop
  SOURCES src/app/file_drop/file_drop.cpp
  DEPS quillhaven-state-tab-state quillhaven-state-task
  PRIVATE_DEPS krev-core qh_imgui)

qh_component_test(quillhaven-app-file-drop-tests
  SOURCES tests/app/file_drop/file_drop_test.cpp
  DEPS quillhaven-app-file-drop qh_imgui)
