qh_component(quillhaven-viewmodel-fire-chance
  SOURCES src/fire_chance/fire_chance.cpp
  DEPS krev-core krev-replay-insights-fire-chance-analysis
  PRIVATE_DEPS quillhaven-viewmodel-formatting fmt::fmt)

qh_component_test(quillhaven-viewmodel-fire-chance-tests
  SOURCES tests/fire_chance/fire_chance_test.cpp
  DEPS quillhaven-viewmodel-fire-chance quillhaven-i18n)
