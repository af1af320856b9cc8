# Files dropped on the window.
qh_component(quillhaven-file-drop
  SOURCES src/file_drop/file_drop.cpp
  DEPS quillhaven-tab-state quillhaven-task
  PRIVATE_DEPS krev-core qh_imgui)

qh_component_test(quillhaven-file-drop-tests
  SOURCES tests/file_drop/file_drop_test.cpp
  DEPS quillhaven-file-drop qh_imgui)
