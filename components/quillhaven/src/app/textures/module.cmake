# The icon textures of renderer windows and replay previews, uploaded through a small interface.
qh_component(quillhaven-app-textures
  SOURCES src/app/textures/textures.cpp src/app/textures/texture_changes.cpp
  DEPS krev-core minimap-renderer-canvas)

# Their uploads on the program's OpenGL 3 context.
qh_component(quillhaven-app-textures-gl
  SOURCES src/app/textures/gl_textures.cpp
  DEPS quillhaven-app-textures
  PRIVATE_DEPS OpenGL::GL)

qh_component_test(quillhaven-app-textures-tests
  SOURCES tests/app/textures/textures_test.cpp
  DEPS quillhaven-app-textures krev-core)

# One real upload and the icons drawn from it in a real window, written as a PNG.
qh_component_test(quillhaven-app-textures-gui-tests XVFB
  SOURCES tests/app/textures/textures_gui_test.cpp
  DEPS quillhaven-app-textures-gl quillhaven-app-shell qh_imgui)
