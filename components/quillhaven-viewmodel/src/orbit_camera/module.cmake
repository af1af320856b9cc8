qh_component(quillhaven-viewmodel-orbit-camera
  SOURCES src/orbit_camera/orbit_camera.cpp)

qh_component_test(quillhaven-viewmodel-orbit-camera-tests
  SOURCES tests/orbit_camera/orbit_camera_test.cpp
  DEPS quillhaven-viewmodel-orbit-camera)
