# The live roster scan of the battle in progress.
qh_component(quillhaven-task-live-match-stats
  SOURCES src/task/live_match_stats/roster_scan.cpp
  DEPS quillhaven-data-game-data quillhaven-data-match-stats quillhaven-state-tab-state
       quillhaven-viewmodel-player-tracker quillhaven-viewmodel-match-stats krev-replays krev-core
  PRIVATE_DEPS quillhaven-i18n dovuzeruro-game-params spdlog::spdlog)

qh_component_test(quillhaven-task-live-match-stats-tests
  SOURCES tests/task/live_match_stats/roster_scan_test.cpp
  DEPS quillhaven-task-live-match-stats quillhaven-i18n qh-test-python-server)
