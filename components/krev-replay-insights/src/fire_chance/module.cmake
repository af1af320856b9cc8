# Fire chance: the fire-section geometry of the hulls and its caches (sections).
qh_component(krev-replay-insights-fire-chance
  SOURCES src/fire_chance/sections.cpp
  DEPS dovuzeruro-data krev-core
  PRIVATE_DEPS dovuzeruro-models spdlog::spdlog)

qh_component_test(krev-replay-insights-fire-chance-tests
  SOURCES tests/fire_chance/sections_test.cpp
  DEPS krev-replay-insights-fire-chance dovuzeruro-models)
