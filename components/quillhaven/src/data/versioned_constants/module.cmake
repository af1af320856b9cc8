# The versioned constants of the game builds: the per-build and dump files, the import of a user's file, the
# networking thread's results and the reconciliation with the current build's game version.
qh_component(quillhaven-data-versioned-constants
  SOURCES src/data/versioned_constants/constants_files.cpp src/data/versioned_constants/reconcile.cpp
          src/data/versioned_constants/expected_values_store.cpp
  DEPS quillhaven-data-game-data quillhaven-data-network quillhaven-state-tab-state quillhaven-state-task quillhaven-util-ui-channel nlohmann_json::nlohmann_json
  PRIVATE_DEPS krev-core krev-data-mgr-builds krev-replay-insights-expected-values quillhaven-util-threads
               quillhaven-viewmodel-player-tracker quillhaven-viewmodel-game-constants quillhaven-config-paths
               quillhaven-i18n fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-data-versioned-constants-tests
  SOURCES tests/data/versioned_constants/constants_files_test.cpp tests/data/versioned_constants/reconcile_test.cpp
          tests/data/versioned_constants/expected_values_store_test.cpp
  DEPS quillhaven-data-versioned-constants quillhaven-i18n krev-core nlohmann_json::nlohmann_json dovuzeruro-data
       krev-replay-insights-expected-values)

qh_fuzz_target(constants_file SOURCES fuzz/constants_file_fuzz.cpp DEPS quillhaven-data-versioned-constants)
