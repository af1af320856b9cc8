qh_component(quillhaven-config-settings
  SOURCES src/settings/codecs.cpp src/settings/credentials.cpp src/settings/store.cpp
    src/settings/stored_json.cpp
  DEPS quillhaven-config-db
  PRIVATE_DEPS quillhaven-config-query nlohmann_json::nlohmann_json spdlog::spdlog PkgConfig::SODIUM)

qh_component_test(quillhaven-config-settings-tests
  SOURCES tests/settings/codecs_test.cpp tests/settings/store_test.cpp tests/settings/stored_forms_test.cpp
  DEPS quillhaven-config-settings spdlog::spdlog PkgConfig::SODIUM SQLite::SQLite3)
