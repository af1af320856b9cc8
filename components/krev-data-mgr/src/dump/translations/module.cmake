# The installation's message catalogues and the build's constants document, as a dump stores them.
qh_component(krev-data-mgr-dump-translations
  SOURCES src/dump/translations/translations.cpp
  DEPS krev-core nlohmann_json::nlohmann_json
  PRIVATE_DEPS krev-data-mgr-dump-derived krev-data-mgr-cas fmt::fmt spdlog::spdlog)

qh_component_test(krev-data-mgr-dump-translations-tests
  SOURCES tests/dump/translations_test.cpp
  DEPS krev-data-mgr-dump-translations krev-data-mgr-dump-derived krev-data-mgr-cas krev-core spdlog::spdlog)
