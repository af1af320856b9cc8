qh_component(quillhaven-viewmodel-armor
  SOURCES src/armor/penetration.cpp src/armor/export.cpp
  DEPS dovuzeruro-game-params quillhaven-config-tables
  PRIVATE_DEPS krev-core spdlog::spdlog)

qh_component_test(quillhaven-viewmodel-armor-tests
  SOURCES tests/armor/penetration_test.cpp tests/armor/export_test.cpp
  DEPS quillhaven-viewmodel-armor)
