qh_component(minimap-renderer-export
  SOURCES src/export/replay_export.cpp
  DEPS minimap-renderer-video minimap-renderer-renderer minimap-renderer-canvas dovuzeruro-data krev-core
  PRIVATE_DEPS minimap-renderer-assets minimap-renderer-frame-track krev-battle-world krev-battle-world-merged
               krev-replays krev-replay-insights-player-build dovuzeruro-rpc dovuzeruro-game-params spdlog::spdlog)

qh_component_test(minimap-renderer-export-tests
  SOURCES tests/export/replay_export_test.cpp tests/export/frame_drawing_test.cpp tests/encoder/bitstream.cpp
  DEPS minimap-renderer-export minimap-renderer-assets krev-battle-world krev-battle-world-merged krev-replays
       dovuzeruro-game-params dovuzeruro-data dovuzeruro-rpc fmt::fmt)
