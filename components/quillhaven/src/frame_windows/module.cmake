# The frame's decision and information windows, and starting the game with a replay.
qh_component(quillhaven-frame-windows
  SOURCES src/frame_windows/process_launcher.cpp src/frame_windows/windows.cpp
  DEPS quillhaven-tab-state quillhaven-ui-memory quillhaven-ui quillhaven-config-settings
  PRIVATE_DEPS quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-frame-windows-tests
  SOURCES tests/frame_windows/windows_test.cpp tests/frame_windows/process_launcher_test.cpp
  DEPS quillhaven-frame-windows quillhaven-i18n qh_imgui)

# The palette, these windows and the drop overlay in a real window.
qh_component_test(quillhaven-frame-windows-gui-tests XVFB
  SOURCES tests/frame_windows/windows_gui_test.cpp
  DEPS quillhaven-frame-windows quillhaven-command-palette quillhaven-file-drop quillhaven-shell quillhaven-i18n
       qh_imgui)
