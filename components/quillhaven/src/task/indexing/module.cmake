# The replays parsed in the background: the parse and index of a finished replay, the index reconcile and
# the live replay watcher, and the player tracker fill from the listed replays.
qh_component(quillhaven-task-indexing
  SOURCES src/task/indexing/tracker.cpp src/task/indexing/player_inspector.cpp src/task/indexing/background_parse.cpp
          src/task/indexing/reconcile.cpp src/task/indexing/live_watcher.cpp
          src/task/indexing/index_writer.cpp src/task/indexing/session_game.cpp
  DEPS quillhaven-data-game-data quillhaven-task-replay-parser quillhaven-state-tab-state quillhaven-state-task quillhaven-util-ui-channel quillhaven-viewmodel-player-tracker krev-replays
       krev-battle-world-report krev-core quillhaven-config-db quillhaven-config-index quillhaven-task-directory-walk
       quillhaven-task-index-rows quillhaven-config-tables
  PRIVATE_DEPS qh-platform quillhaven-util-threads quillhaven-i18n quillhaven-viewmodel-session-stats dovuzeruro-game-params dovuzeruro-rpc krev-replay-insights-battle-report krev-replay-insights-replay-time spdlog::spdlog)

qh_component_test(quillhaven-task-indexing-tests
  SOURCES tests/task/indexing/support.cpp tests/task/indexing/player_inspector_test.cpp
          tests/task/indexing/background_parse_test.cpp tests/task/indexing/reconcile_test.cpp
          tests/task/indexing/live_watcher_test.cpp tests/task/indexing/session_game_test.cpp
  DEPS quillhaven-task-indexing dovuzeruro-game-params quillhaven-i18n qh-test-paths qh-test-log)

# A replays folder scanned, read, parsed and indexed into a real database.
qh_component_test(quillhaven-task-replay-ingest-tests
  SOURCES tests/task/indexing/ingest_to_index_test.cpp
  DEPS quillhaven-task-indexing quillhaven-task-directory-scan quillhaven-data-game-data quillhaven-task-scan-directory quillhaven-config-tables
       qh-test-paths qh-test-log)

# The replay index rows of one parsed replay and their writing.
qh_component(quillhaven-task-index-rows
  SOURCES src/task/indexing/replay_index.cpp src/task/indexing/index_writes.cpp
  DEPS krev-core quillhaven-config-db quillhaven-config-index quillhaven-config-tables
       quillhaven-viewmodel-index-record
  PRIVATE_DEPS quillhaven-task-directory-walk quillhaven-config-query quillhaven-viewmodel-stream-sniper krev-replay-insights-expected-values
               krev-replays dovuzeruro-rpc spdlog::spdlog)

qh_component_test(quillhaven-task-index-rows-tests
  SOURCES tests/task/indexing/replay_index_test.cpp
  DEPS quillhaven-task-index-rows quillhaven-config-query krev-replay-insights-expected-values krev-replays dovuzeruro-rpc spdlog::spdlog)

# Fuzz target: the stored Twitch sightings read back for a battle's window and matched against its players.
qh_fuzz_target(twitch_sightings SOURCES fuzz/twitch_sightings_fuzz.cpp
  DEPS quillhaven-task-index-rows quillhaven-config-db krev-core)
