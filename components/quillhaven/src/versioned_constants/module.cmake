# The versioned constants of the game builds: the per-build and dump files, the import of a user's file, the
# networking thread's results and the reconciliation with the current build's game version.
qh_component(quillhaven-versioned-constants
  SOURCES src/versioned_constants/constants_files.cpp src/versioned_constants/reconcile.cpp
  DEPS quillhaven-game-data quillhaven-tab-state quillhaven-ui-channel nlohmann_json::nlohmann_json
  PRIVATE_DEPS krev-core krev-data-mgr-builds quillhaven-viewmodel-game-constants quillhaven-config-paths
               quillhaven-i18n fmt::fmt spdlog::spdlog)

# Its place in the application object's frame and palette.
qh_component(quillhaven-versioned-constants-wiring
  SOURCES src/versioned_constants/wiring.cpp
  DEPS quillhaven-versioned-constants quillhaven-shell)

qh_component_test(quillhaven-versioned-constants-tests
  SOURCES tests/versioned_constants/constants_files_test.cpp tests/versioned_constants/reconcile_test.cpp
  DEPS quillhaven-versioned-constants quillhaven-i18n krev-core nlohmann_json::nlohmann_json dovuzeruro-data)

qh_fuzz_target(constants_file SOURCES fuzz/constants_file_fuzz.cpp DEPS quillhaven-versioned-constants)
