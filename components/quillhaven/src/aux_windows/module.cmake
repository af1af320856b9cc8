# The floating text viewer and realtime armor viewer windows.
qh_component(quillhaven-aux-windows
  SOURCES src/aux_windows/text_viewer.cpp src/aux_windows/realtime_armor.cpp
  DEPS quillhaven-armor-viewer-state quillhaven-frame quillhaven-config-settings
  PRIVATE_DEPS krev-core quillhaven-i18n qh_imgui)

# Their pictures on the GPU.
qh_component(quillhaven-aux-windows-gl
  SOURCES src/aux_windows/gl_textures.cpp
  DEPS quillhaven-aux-windows quillhaven-gui-setup
  PRIVATE_DEPS OpenGL::GL)

qh_component_test(quillhaven-aux-windows-tests
  SOURCES tests/aux_windows/aux_windows_test.cpp
  DEPS quillhaven-aux-windows quillhaven-i18n quillhaven-session-steps qh_imgui)

# Both windows in a real window, written as a PNG.
qh_component_test(quillhaven-aux-windows-gui-tests XVFB
  SOURCES tests/aux_windows/aux_windows_gui_test.cpp
  DEPS quillhaven-aux-windows quillhaven-aux-windows-gl quillhaven-gui-setup quillhaven-shell quillhaven-i18n qh_imgui)
