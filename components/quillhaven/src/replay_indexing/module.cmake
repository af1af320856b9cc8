# The replays parsed in the background: the parse and index of a finished replay, the index reconcile and
# the live replay watcher, and the player tracker fill from the listed replays.
qh_component(quillhaven-replay-indexing
  SOURCES src/replay_indexing/tracker.cpp src/replay_indexing/player_inspector.cpp src/replay_indexing/background_parse.cpp
          src/replay_indexing/reconcile.cpp src/replay_indexing/live_watcher.cpp
          src/replay_indexing/index_writer.cpp
  DEPS quillhaven-game-data quillhaven-replay-parser quillhaven-tab-state quillhaven-task quillhaven-ui-channel quillhaven-viewmodel-player-tracker krev-replays
       krev-battle-world-report krev-core quillhaven-config-db quillhaven-config-index quillhaven-directory-walk
       quillhaven-replay-index quillhaven-config-tables
  PRIVATE_DEPS quillhaven-util quillhaven-i18n dovuzeruro-game-params dovuzeruro-rpc krev-replay-insights-battle-report krev-replay-insights-replay-time spdlog::spdlog)

qh_component_test(quillhaven-replay-indexing-tests
  SOURCES tests/replay_indexing/support.cpp tests/replay_indexing/player_inspector_test.cpp
          tests/replay_indexing/background_parse_test.cpp tests/replay_indexing/reconcile_test.cpp
          tests/replay_indexing/live_watcher_test.cpp
  DEPS quillhaven-replay-indexing dovuzeruro-game-params qh-test-paths qh-test-log)

# A replays folder scanned, read, parsed and indexed into a real database.
qh_component_test(quillhaven-replay-ingest-tests
  SOURCES tests/replay_indexing/ingest_to_index_test.cpp
  DEPS quillhaven-replay-indexing quillhaven-directory-scan quillhaven-game-data quillhaven-boot quillhaven-config-tables
       qh-test-paths qh-test-log)
