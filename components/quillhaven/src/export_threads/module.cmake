# The renderer window's playback thread and the video exports to files and to the clipboard.
qh_component(quillhaven-export-threads
  SOURCES src/export_threads/export_threads.cpp
  DEPS quillhaven-tab-state quillhaven-task quillhaven-util quillhaven-ui-channel qh-platform minimap-renderer-video
  PRIVATE_DEPS krev-core)

# The export job of the minimap renderer behind a single export.
qh_component(quillhaven-export-threads-replay-video
  SOURCES src/export_threads/replay_video.cpp
  DEPS quillhaven-export-threads minimap-renderer-export dovuzeruro-data
  PRIVATE_DEPS krev-replays)

qh_component_test(quillhaven-export-threads-tests
  SOURCES tests/export_threads/export_threads_test.cpp
  DEPS quillhaven-export-threads krev-core)

# A real export; apart, because the video libraries leave allocations behind in modules unloaded at exit.
qh_component_test(quillhaven-export-threads-video-tests
  SOURCES tests/export_threads/replay_video_test.cpp
  DEPS quillhaven-export-threads-replay-video krev-core krev-replays dovuzeruro-data dovuzeruro-game-params
       dovuzeruro-rpc)
if(QH_BUILD_TESTS)
  target_include_directories(quillhaven-export-threads-video-tests PRIVATE
    ${CMAKE_SOURCE_DIR}/components/krev-battle-world)
endif()
