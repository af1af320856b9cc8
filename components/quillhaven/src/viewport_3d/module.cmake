# The 3D viewport's shared GPU objects on OpenGL 3.3, its mesh store, renderer, camera and picking, their descriptions as data, the shader's CPU reference, and
# the geometry of its orientation gizmo, line quads, plate hits and overlay line filter.
qh_component(quillhaven-viewport-3d
  SOURCES src/viewport_3d/descriptors.cpp src/viewport_3d/shading.cpp src/viewport_3d/renderer.cpp
          src/viewport_3d/geometry.cpp
          src/viewport_3d/mesh_upload.cpp src/viewport_3d/camera.cpp src/viewport_3d/picking.cpp
          src/viewport_3d/viewport.cpp
  DEPS quillhaven-state-armor-viewer
  PRIVATE_DEPS krev-core OpenGL::GL spdlog::spdlog qh_imgui)

qh_component_test(quillhaven-viewport-3d-tests
  SOURCES tests/viewport_3d/descriptors_test.cpp tests/viewport_3d/shading_test.cpp
          tests/viewport_3d/geometry_test.cpp
          tests/viewport_3d/mesh_upload_test.cpp tests/viewport_3d/camera_test.cpp
          tests/viewport_3d/picking_test.cpp
  DEPS quillhaven-viewport-3d krev-core qh_imgui)

qh_component_test(quillhaven-viewport-3d-gpu-tests XVFB
  SOURCES tests/viewport_3d/gpu_test.cpp tests/viewport_3d/viewport_gpu_test.cpp
  DEPS quillhaven-viewport-3d quillhaven-app-shell qh_imgui OpenGL::GL)

# Ships of the sample installation assembled by the export library and drawn with the viewport's objects.
qh_component_test(quillhaven-viewport-3d-ship-tests XVFB
  SOURCES tests/viewport_3d/ship_views_test.cpp
  DEPS quillhaven-viewport-3d quillhaven-app-shell dovuzeruro-export dovuzeruro-data dovuzeruro-game-params qh_imgui
    OpenGL::GL)
