qh_component(quillhaven-viewmodel-player-tracker
  SOURCES src/player_tracker/model.cpp src/player_tracker/store.cpp
  DEPS quillhaven-config-tracker quillhaven-config-settings
  PRIVATE_DEPS spdlog::spdlog)

qh_component_test(quillhaven-viewmodel-player-tracker-tests
  SOURCES tests/player_tracker/model_test.cpp tests/player_tracker/store_test.cpp
  DEPS quillhaven-viewmodel-player-tracker spdlog::spdlog)
