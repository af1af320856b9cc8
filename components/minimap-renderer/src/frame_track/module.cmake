qh_component(minimap-renderer-frame-track
  SOURCES src/frame_track/frame_track.cpp
  DEPS minimap-renderer-canvas krev-core
  PRIVATE_DEPS spdlog::spdlog)

qh_component_test(minimap-renderer-frame-track-tests
  SOURCES tests/frame_track/frame_track_test.cpp
  DEPS minimap-renderer-frame-track spdlog::spdlog)
