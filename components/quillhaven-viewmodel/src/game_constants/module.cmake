qh_component(quillhaven-viewmodel-game-constants
  SOURCES src/game_constants/game_constants.cpp
  DEPS krev-core nlohmann_json::nlohmann_json)

qh_component_test(quillhaven-viewmodel-game-constants-tests
  SOURCES tests/game_constants/game_constants_test.cpp
  DEPS quillhaven-viewmodel-game-constants)
