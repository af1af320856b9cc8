# Replay event decoding: typed battle events, player records and the replay-wide scans.
qh_component(krev-replays-analyzer
  SOURCES src/analyzer/player_state.cpp src/analyzer/decoder.cpp src/analyzer/vehicle_props.cpp
          src/analyzer/replay_player.cpp src/analyzer/replay_scan.cpp
  DEPS krev-replays dovuzeruro-rpc dovuzeruro-pickle
  PRIVATE_DEPS fmt::fmt nlohmann_json::nlohmann_json spdlog::spdlog)

qh_component_test(krev-replays-analyzer-tests
  SOURCES tests/analyzer/render.cpp tests/analyzer/decoder_test.cpp tests/analyzer/player_test.cpp
  DEPS krev-replays-analyzer fmt::fmt spdlog::spdlog)
