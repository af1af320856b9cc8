# The game-data cache actions of the settings: update check, validation, update, repair, folder change.
qh_component(quillhaven-data-cache-entry-version SOURCES src/data/game_data_cache/cache_entry_version.cpp DEPS krev-core)

qh_component(quillhaven-data-game-data-cache
  SOURCES src/data/game_data_cache/game_data_cache.cpp
  DEPS quillhaven-data-cache-entry-version quillhaven-state-tab-state quillhaven-state-task krev-core qh-platform
  PRIVATE_DEPS quillhaven-util-threads quillhaven-config-paths krev-replay-insights-fire-chance spdlog::spdlog)

qh_component_test(quillhaven-data-game-data-cache-tests
  SOURCES tests/data/game_data_cache/game_data_cache_test.cpp
  DEPS quillhaven-data-game-data-cache krev-replay-insights-fire-chance quillhaven-config-tables spdlog::spdlog)
