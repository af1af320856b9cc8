# The frame's decision and information windows, and starting the game with a replay.
qh_component(quillhaven-app-frame-windows
  SOURCES src/app/frame_windows/process_launcher.cpp src/app/frame_windows/windows.cpp
  DEPS quillhaven-state-tab-state quillhaven-state-ui-memory quillhaven-state-tabs quillhaven-config-settings
       quillhaven-i18n
  PRIVATE_DEPS quillhaven-data-session-stats qh_imgui)

qh_component_test(quillhaven-app-frame-windows-tests
  SOURCES tests/app/frame_windows/windows_test.cpp tests/app/frame_windows/process_launcher_test.cpp
  DEPS quillhaven-app-frame-windows quillhaven-i18n qh_imgui)

# The palette, these windows and the drop overlay in a real window.
qh_component_test(quillhaven-app-frame-windows-gui-tests XVFB
  SOURCES tests/app/frame_windows/windows_gui_test.cpp
  DEPS quillhaven-app-frame-windows quillhaven-app-command-palette quillhaven-app-file-drop quillhaven-app-shell quillhaven-i18n
       qh_imgui)
