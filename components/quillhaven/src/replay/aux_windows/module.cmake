# The floating text viewer and realtime armor viewer windows.
qh_component(quillhaven-replay-aux-windows
  SOURCES src/replay/aux_windows/text_viewer.cpp src/replay/aux_windows/realtime_armor.cpp
  DEPS quillhaven-armor-common-armor-viewer-state quillhaven-app-frame quillhaven-config-settings
       quillhaven-replay-realtime-armor-viewer
  PRIVATE_DEPS krev-core quillhaven-i18n qh_imgui qh-collab-client-peer qh-collab-ui-types)

# Their pictures on the GPU.
qh_component(quillhaven-replay-aux-windows-gl
  SOURCES src/replay/aux_windows/gl_textures.cpp
  DEPS quillhaven-replay-aux-windows quillhaven-app-gui-setup
  PRIVATE_DEPS OpenGL::GL)

qh_component_test(quillhaven-replay-aux-windows-tests
  SOURCES tests/replay/aux_windows/aux_windows_test.cpp
  DEPS quillhaven-replay-aux-windows quillhaven-i18n quillhaven-replay-session-steps qh_imgui)

# Both windows in a real window, written as a PNG.
qh_component_test(quillhaven-replay-aux-windows-gui-tests XVFB
  SOURCES tests/replay/aux_windows/aux_windows_gui_test.cpp
  DEPS quillhaven-replay-aux-windows quillhaven-replay-aux-windows-gl quillhaven-app-gui-setup quillhaven-app-shell quillhaven-i18n
       quillhaven-replay-session-steps qh_imgui)
