qh_component(minimap-renderer-error
  SOURCES src/error/video_error.cpp
  DEPS krev-core
  PRIVATE_DEPS fmt::fmt)

qh_component_test(minimap-renderer-error-tests
  SOURCES tests/error/video_error_test.cpp
  DEPS minimap-renderer-error)
