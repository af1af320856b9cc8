# The game data session: each build's loaded data, the error of a replay whose build has none, and the
# game-files load of a game folder. Replays are opened and loaded by replay_parser, above this module.
qh_component(quillhaven-data-game-data
  SOURCES src/data/game_data/build_data.cpp src/data/game_data/registry.cpp src/data/game_data/replay.cpp src/data/game_data/resolve_build.cpp
          src/data/game_data/loaded_game_data.cpp src/data/game_data/load_game_files.cpp
          src/data/game_data/game_icons.cpp src/data/game_data/dump_support.cpp src/data/game_data/command_scheme.cpp
  DEPS quillhaven-state-tab-state quillhaven-state-task quillhaven-util-threads dovuzeruro-data dovuzeruro-game-params dovuzeruro-rpc
       krev-replays krev-battle-world krev-battle-world-report krev-replay-insights-player-build
       quillhaven-viewmodel-listing-row quillhaven-viewmodel-controls krev-data-mgr-cache-lock
  PRIVATE_DEPS quillhaven-util-error krev-data-mgr-dump-maintenance krev-data-mgr-constants-repo krev-data-mgr-cas-vfs
               krev-data-mgr-builds quillhaven-viewmodel-game-constants
               krev-data-mgr-dump-translations quillhaven-config-paths dovuzeruro-gettext
               nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog)
qh_embed_files(quillhaven-data-game-data SYMBOL default_battle_constants_files
  FILES ${CMAKE_CURRENT_SOURCE_DIR}/src/data/game_data/default_constants.json)

qh_component_test(quillhaven-data-game-data-tests
  SOURCES tests/data/game_data/registry_test.cpp tests/data/game_data/game_icons_test.cpp
          tests/data/game_data/load_game_files_test.cpp tests/data/game_data/build_data_dump_test.cpp
  DEPS quillhaven-data-game-data quillhaven-util-error krev-core nlohmann_json::nlohmann_json)

# The version texts of caches, downloaded builds, dumps and the game's preferences.xml.
qh_fuzz_target(version_texts SOURCES fuzz/version_texts_fuzz.cpp DEPS quillhaven-data-game-data krev-core fmt::fmt)
