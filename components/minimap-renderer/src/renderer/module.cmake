qh_component(minimap-renderer-renderer
  SOURCES src/renderer/renderer.cpp src/renderer/frame_utils.cpp src/renderer/frame.cpp
          src/renderer/frame_overlays.cpp src/renderer/frame_feeds.cpp src/renderer/frame_panels.cpp
          src/renderer/host_tables.cpp
  DEPS minimap-renderer-canvas dovuzeruro-rpc krev-core
  PRIVATE_DEPS krev-battle-world krev-replay-insights-player-build dovuzeruro-game-params dovuzeruro-ballistics fmt::fmt)

qh_component_test(minimap-renderer-renderer-tests
  SOURCES tests/renderer/frame_utils_test.cpp tests/renderer/refresh_test.cpp tests/renderer/frame_test.cpp
          tests/renderer/frame_overlays_test.cpp tests/renderer/frame_feeds_test.cpp
          tests/renderer/frame_panels_test.cpp tests/renderer/sample_frames_test.cpp
  DEPS minimap-renderer-renderer minimap-renderer-assets krev-battle-world dovuzeruro-game-params dovuzeruro-data
       krev-replays
       fmt::fmt)
