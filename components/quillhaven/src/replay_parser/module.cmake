# The replay opened for the inspector: its parse into a battle report, its display report, and the "load-replay"
# thread that opens and loads one in the background.
qh_component(quillhaven-replay-parser
  SOURCES src/replay_parser/replay.cpp src/replay_parser/display_report.cpp src/replay_parser/registry_session.cpp
          src/replay_parser/open_replay.cpp src/replay_parser/load_replay.cpp
  DEPS quillhaven-game-data quillhaven-results-rows-model krev-replays krev-battle-world-report
       krev-replay-insights-battle-report krev-replay-insights-expected-values quillhaven-config-settings krev-core
       nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-error quillhaven-util quillhaven-timeline-thread quillhaven-tab-state quillhaven-config-paths
       krev-battle-world krev-battle-world-merged krev-replay-insights-fire-chance-analysis
       krev-replay-insights-replay-time dovuzeruro-game-params nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-replay-parser-tests
  SOURCES tests/replay_parser/replay_test.cpp tests/replay_parser/display_report_test.cpp
          tests/replay_parser/load_replay_test.cpp
  DEPS quillhaven-replay-parser quillhaven-game-data quillhaven-error quillhaven-timeline-thread quillhaven-tab-state
       krev-battle-world krev-replays nlohmann_json::nlohmann_json)
