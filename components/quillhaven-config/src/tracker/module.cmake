qh_component(quillhaven-config-tracker
  SOURCES src/tracker/store.cpp
  DEPS quillhaven-config-db
  PRIVATE_DEPS spdlog::spdlog fmt::fmt)

qh_component_test(quillhaven-config-tracker-tests
  SOURCES tests/tracker/store_test.cpp
  DEPS quillhaven-config-tracker spdlog::spdlog)
