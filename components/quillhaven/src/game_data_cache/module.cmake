# The game-data cache actions of the settings: update check, validation, update, repair, folder change.
qh_component(quillhaven-cache-entry-version SOURCES src/game_data_cache/cache_entry_version.cpp DEPS krev-core)

qh_component(quillhaven-game-data-cache
  SOURCES src/game_data_cache/game_data_cache.cpp
  DEPS quillhaven-cache-entry-version quillhaven-tab-state quillhaven-task krev-core qh-platform
  PRIVATE_DEPS quillhaven-util quillhaven-config-paths krev-replay-insights-fire-chance spdlog::spdlog)

qh_component_test(quillhaven-game-data-cache-tests
  SOURCES tests/game_data_cache/game_data_cache_test.cpp
  DEPS quillhaven-game-data-cache krev-replay-insights-fire-chance quillhaven-config-tables spdlog::spdlog)
