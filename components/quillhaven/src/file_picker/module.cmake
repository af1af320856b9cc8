# The program's own file and folder picker: the listing and choice, its modal window, and the host that
# answers the palette's and the settings rows' questions.
qh_component(quillhaven-file-picker
  SOURCES src/file_picker/model.cpp src/file_picker/view.cpp src/file_picker/host.cpp
  DEPS quillhaven-menus
  PRIVATE_DEPS krev-core quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-file-picker-tests
  SOURCES tests/file_picker/file_picker_test.cpp
  DEPS quillhaven-file-picker quillhaven-menus quillhaven-i18n krev-core qh_imgui)

# The picker in a real window, written as a PNG.
qh_component_test(quillhaven-file-picker-gui-tests XVFB
  SOURCES tests/file_picker/file_picker_gui_test.cpp
  DEPS quillhaven-file-picker quillhaven-shell quillhaven-i18n krev-core qh_imgui)
