qh_component(dovuzeruro-game-params
  SOURCES src/game_params/types.cpp src/game_params/extract.cpp src/game_params/decode.cpp
          src/game_params/provider.cpp src/game_params/cache.cpp
          src/game_params/export.cpp src/game_params/pickle_json.cpp
          src/game_params/helpers.cpp
          src/game_params/burn_chance.cpp
          src/game_params/hex_ids.cpp
          src/game_params/text_keys.cpp
          src/game_params/modifiers.cpp
          src/game_params/icons.cpp
          src/game_params/items.cpp
          src/game_params/crew_skills.cpp
          src/game_params/modifier_fold.cpp
  DEPS dovuzeruro-pickle dovuzeruro-data dovuzeruro-rpc dovuzeruro-ballistics dovuzeruro-gettext krev-core
       nlohmann_json::nlohmann_json
  PRIVATE_DEPS ZLIB::ZLIB spdlog::spdlog fmt::fmt)

qh_component_test(dovuzeruro-game-params-tests
  SOURCES tests/game_params/python.cpp tests/game_params/decode_test.cpp tests/game_params/extract_test.cpp
          tests/game_params/provider_test.cpp tests/game_params/cache_test.cpp
          tests/game_params/export_test.cpp tests/game_params/pickle_json_test.cpp
          tests/game_params/helpers_test.cpp
          tests/game_params/burn_chance_test.cpp
          tests/game_params/hex_ids_test.cpp
          tests/game_params/text_keys_test.cpp
          tests/game_params/modifiers_test.cpp
          tests/game_params/icons_test.cpp
          tests/game_params/items_test.cpp
          tests/game_params/crew_skills_test.cpp
          tests/game_params/modifier_fold_test.cpp
  DEPS dovuzeruro-game-params spdlog::spdlog)
# The tests drive the convert pool directly.
if(TARGET dovuzeruro-game-params-tests)
  target_include_directories(dovuzeruro-game-params-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
