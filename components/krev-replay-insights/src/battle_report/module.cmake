# The results table of a battle: the post-battle results named by the build's constants, one row per player
# and the per-opponent damage breakdown.
qh_component(krev-replay-insights-battle-report
  SOURCES src/battle_report/result_row.cpp src/battle_report/observed_details.cpp src/battle_report/results_report.cpp
    src/battle_report/results_document.cpp
  DEPS krev-battle-world-report krev-replay-insights-player-build krev-replay-insights-replay-time dovuzeruro-game-params
       krev-core
  PRIVATE_DEPS nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog)

qh_component_test(krev-replay-insights-battle-report-tests
  SOURCES tests/battle_report/result_row_test.cpp tests/battle_report/results_report_test.cpp
    tests/battle_report/observed_details_test.cpp tests/battle_report/sample_replays_test.cpp
  DEPS krev-replay-insights-battle-report krev-battle-world krev-replays dovuzeruro-data dovuzeruro-rpc
    qh-test-paths qh-test-log nlohmann_json::nlohmann_json)

# The results text comes from the replay file.
qh_fuzz_target(results_report SOURCES fuzz/results_report_fuzz.cpp DEPS krev-replay-insights-battle-report)
