# The results table of a battle: the post-battle results named by the build's constants, one row per player
# and the per-opponent damage breakdown.
qh_component(krev-replay-insights-battle-report
  SOURCES src/battle_report/result_row.cpp
  DEPS krev-battle-world-report krev-replay-insights-replay-time dovuzeruro-game-params krev-core
  PRIVATE_DEPS nlohmann_json::nlohmann_json)

qh_component_test(krev-replay-insights-battle-report-tests
  SOURCES tests/battle_report/result_row_test.cpp
  DEPS krev-replay-insights-battle-report nlohmann_json::nlohmann_json)
