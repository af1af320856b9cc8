qh_component(minimap-renderer-video
  SOURCES src/video/video_renderer.cpp src/video/frame_source.cpp src/video/mp4_muxer.cpp src/video/png_writer.cpp
  DEPS krev-core minimap-renderer-encoder minimap-renderer-canvas
  PRIVATE_DEPS minimap-renderer-error fmt::fmt spdlog::spdlog PNG::PNG ZLIB::ZLIB PkgConfig::AVFORMAT)

qh_component_test(minimap-renderer-video-tests
  SOURCES tests/video/video_renderer_test.cpp tests/video/mp4_muxer_test.cpp tests/video/frame_source_test.cpp
          tests/encoder/bitstream.cpp
  DEPS minimap-renderer-video minimap-renderer-encoder minimap-renderer-error fmt::fmt)

if(TARGET minimap-renderer-video-tests)
  # The muxer's own checks are tested directly.
  target_include_directories(minimap-renderer-video-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/video)
endif()
