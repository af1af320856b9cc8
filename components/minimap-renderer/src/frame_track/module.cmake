qh_component(minimap-renderer-frame-track
  SOURCES src/frame_track/frame_track.cpp src/frame_track/merged_source.cpp
  DEPS minimap-renderer-canvas krev-core
  PRIVATE_DEPS minimap-renderer-renderer krev-battle-world-merged spdlog::spdlog)

qh_component_test(minimap-renderer-frame-track-tests
  SOURCES tests/frame_track/frame_track_test.cpp tests/frame_track/merged_source_test.cpp
  DEPS minimap-renderer-frame-track minimap-renderer-renderer minimap-renderer-assets krev-battle-world-merged
       dovuzeruro-game-params dovuzeruro-data PNG::PNG spdlog::spdlog)
if(QH_BUILD_TESTS)
  # The sample build that the battle-world tests play their recordings with.
  target_include_directories(minimap-renderer-frame-track-tests PRIVATE ${CMAKE_SOURCE_DIR}/components/krev-battle-world)
endif()
