# Fire chance: the fire-section geometry of the hulls and its caches (sections).
qh_component(krev-replay-insights-fire-chance
  SOURCES src/fire_chance/sections.cpp
  DEPS dovuzeruro-data krev-core
  PRIVATE_DEPS dovuzeruro-models spdlog::spdlog)

# Fire chance: the analysis of our hits, the Damage Control model, the ribbon crediting, and the input of one
# battle (analysis, effective).
qh_component(krev-replay-insights-fire-chance-analysis
  SOURCES src/fire_chance/analysis.cpp src/fire_chance/damage_control.cpp src/fire_chance/effective.cpp
  DEPS krev-replay-insights-fire-chance krev-replay-insights-player-build krev-battle-world dovuzeruro-game-params
       krev-core
  PRIVATE_DEPS krev-battle-world-report dovuzeruro-models fmt::fmt spdlog::spdlog)

qh_component_test(krev-replay-insights-fire-chance-tests
  SOURCES tests/fire_chance/sections_test.cpp tests/fire_chance/analysis_test.cpp
          tests/fire_chance/effective_test.cpp tests/fire_chance/sample_replays_test.cpp
  DEPS krev-replay-insights-fire-chance krev-replay-insights-fire-chance-analysis dovuzeruro-models
       krev-battle-world-report krev-battle-world-test-support krev-replays dovuzeruro-data dovuzeruro-rpc
       qh-test-paths qh-test-log)
