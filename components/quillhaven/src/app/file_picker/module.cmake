# The program's own file and folder picker: the listing and choice, its modal window, and the host that
# answers the palette's and the settings rows' questions.
qh_component(quillhaven-app-file-picker
  SOURCES src/app/file_picker/model.cpp src/app/file_picker/view.cpp src/app/file_picker/host.cpp
  DEPS quillhaven-app-menus
  PRIVATE_DEPS krev-core quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-app-file-picker-tests
  SOURCES tests/app/file_picker/file_picker_test.cpp
  DEPS quillhaven-app-file-picker quillhaven-app-menus quillhaven-i18n krev-core qh_imgui)

# The picker in a real window, written as a PNG.
qh_component_test(quillhaven-app-file-picker-gui-tests XVFB
  SOURCES tests/app/file_picker/file_picker_gui_test.cpp
  DEPS quillhaven-app-file-picker quillhaven-app-shell quillhaven-i18n krev-core qh_imgui)
