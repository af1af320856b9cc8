# The renderer window's playback thread: advancing the battle, the salvo flight times, and the handles that
# background jobs keep of a game build.
qh_component(quillhaven-renderer-playback
  SOURCES src/renderer_playback/advance.cpp src/renderer_playback/game_data_handles.cpp
          src/renderer_playback/first_frame.cpp src/renderer_playback/playback_loop.cpp
          src/renderer_playback/playback_thread.cpp src/renderer_playback/cached_assets.cpp
  DEPS quillhaven-game-data quillhaven-renderer-window minimap-renderer-frame-track krev-battle-world krev-core
       dovuzeruro-data dovuzeruro-rpc
  PRIVATE_DEPS krev-battle-world-merged minimap-renderer-renderer minimap-renderer-assets minimap-renderer-canvas
               minimap-renderer-export krev-replays krev-replay-insights-build krev-replay-insights-timeline
               quillhaven-util quillhaven-map-name
               quillhaven-viewmodel-controls dovuzeruro-game-params quillhaven-renderer-assets spdlog::spdlog)

qh_component_test(quillhaven-renderer-playback-tests
  SOURCES tests/renderer_playback/advance_test.cpp tests/renderer_playback/game_data_handles_test.cpp
          tests/renderer_playback/playback_loop_test.cpp tests/renderer_playback/playback_thread_test.cpp
  DEPS quillhaven-renderer-playback nlohmann_json::nlohmann_json krev-battle-world-merged minimap-renderer-renderer minimap-renderer-assets
       krev-replays dovuzeruro-data dovuzeruro-game-params dovuzeruro-rpc quillhaven-renderer-assets)
if(QH_BUILD_TESTS)
  # The sample build that the sample replays are played with.
  target_include_directories(quillhaven-renderer-playback-tests PRIVATE
    ${CMAKE_SOURCE_DIR}/components/krev-battle-world)
endif()
