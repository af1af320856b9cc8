# The replay opened for the inspector: its parse into a battle report, its display report, and the "load-replay"
# thread that opens and loads one in the background.
qh_component(quillhaven-task-replay-parser
  SOURCES src/task/replay_parser/replay.cpp src/task/replay_parser/display_report.cpp src/task/replay_parser/registry_session.cpp
          src/task/replay_parser/open_replay.cpp src/task/replay_parser/load_replay.cpp
  DEPS quillhaven-data-game-data quillhaven-task-report-rows krev-replays krev-battle-world-report
       krev-replay-insights-battle-report krev-replay-insights-expected-values quillhaven-config-settings krev-core
       nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-util-error quillhaven-util-threads quillhaven-task-timeline quillhaven-state-tab-state quillhaven-config-paths
       krev-battle-world krev-battle-world-merged krev-replay-insights-fire-chance-analysis
       krev-replay-insights-replay-time dovuzeruro-game-params nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-task-replay-parser-tests
  SOURCES tests/task/replay_parser/replay_test.cpp tests/task/replay_parser/display_report_test.cpp
          tests/task/replay_parser/load_replay_test.cpp
  DEPS quillhaven-task-replay-parser quillhaven-data-game-data quillhaven-util-error quillhaven-task-timeline quillhaven-state-tab-state
       krev-battle-world krev-replays nlohmann_json::nlohmann_json)
