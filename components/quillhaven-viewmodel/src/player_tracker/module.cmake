qh_component(quillhaven-viewmodel-player-tracker
  SOURCES src/player_tracker/model.cpp src/player_tracker/record_battle.cpp src/player_tracker/store.cpp src/player_tracker/import.cpp
          src/player_tracker/expected_values.cpp src/player_tracker/live_match.cpp
  DEPS quillhaven-config-tracker quillhaven-config-settings quillhaven-viewmodel-match-stats
       quillhaven-viewmodel-listing-row krev-replays quillhaven-i18n
  PRIVATE_DEPS spdlog::spdlog nlohmann_json::nlohmann_json quillhaven-config-paths krev-replay-insights-expected-values krev-core)

qh_component_test(quillhaven-viewmodel-player-tracker-tests
  SOURCES tests/player_tracker/model_test.cpp tests/player_tracker/record_battle_test.cpp tests/player_tracker/store_test.cpp
          tests/player_tracker/import_test.cpp tests/player_tracker/live_match_test.cpp
  DEPS quillhaven-viewmodel-player-tracker quillhaven-i18n spdlog::spdlog)

qh_fuzz_target(tracker_blob
  SOURCES fuzz/tracker_blob_fuzz.cpp
  DEPS quillhaven-viewmodel-player-tracker)
