# The battle report: the record through which the program reads a finished battle, with its own copies of
# the players.
qh_component(krev-battle-world-report
  SOURCES src/report/battle_report.cpp src/report/players.cpp
  DEPS krev-battle-world krev-core nlohmann_json::nlohmann_json)

qh_component_test(krev-battle-world-report-tests
  SOURCES tests/report/battle_report_test.cpp tests/report/players_test.cpp tests/report/sample_replays_test.cpp
  DEPS krev-battle-world-report krev-battle-world-test-support krev-replays dovuzeruro-data dovuzeruro-rpc)
