# The renderer window's playback thread: advancing the battle, the salvo flight times, and the handles that
# background jobs keep of a game build.
qh_component(quillhaven-replay-playback
  SOURCES src/replay/playback/advance.cpp src/replay/playback/game_data_handles.cpp
          src/replay/playback/first_frame.cpp src/replay/playback/playback_loop.cpp
          src/replay/playback/playback_thread.cpp src/replay/playback/cached_assets.cpp
  DEPS quillhaven-data-game-data quillhaven-replay-window minimap-renderer-frame-track krev-battle-world krev-core
       dovuzeruro-data dovuzeruro-rpc
  PRIVATE_DEPS krev-battle-world-merged minimap-renderer-renderer minimap-renderer-assets minimap-renderer-canvas
               minimap-renderer-export krev-replays krev-replay-insights-player-build krev-replay-insights-timeline
               quillhaven-util-threads quillhaven-app-map-name
               quillhaven-viewmodel-controls dovuzeruro-game-params quillhaven-replay-assets spdlog::spdlog)

qh_component_test(quillhaven-replay-playback-tests
  SOURCES tests/replay/playback/advance_test.cpp tests/replay/playback/game_data_handles_test.cpp
          tests/replay/playback/playback_loop_test.cpp tests/replay/playback/playback_thread_test.cpp
  DEPS quillhaven-replay-playback nlohmann_json::nlohmann_json krev-battle-world-merged minimap-renderer-renderer minimap-renderer-assets
       krev-replays dovuzeruro-data dovuzeruro-game-params dovuzeruro-rpc quillhaven-replay-assets
       qh-collab-ui-rendering)
if(QH_BUILD_TESTS)
  # The sample build that the sample replays are played with.
  target_include_directories(quillhaven-replay-playback-tests PRIVATE
    ${CMAKE_SOURCE_DIR}/components/krev-battle-world)
endif()
