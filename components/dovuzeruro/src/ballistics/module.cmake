# Reads Projectile records through their header alone (plain fields), so it links nothing of
# game_params, which uses it for the provider's shell look-up.
qh_component(dovuzeruro-ballistics
  SOURCES src/ballistics/ballistics.cpp
  DEPS krev-core
  PRIVATE_DEPS spdlog::spdlog)

qh_component_test(dovuzeruro-ballistics-tests
  SOURCES tests/ballistics/ballistics_test.cpp
  DEPS dovuzeruro-ballistics spdlog::spdlog)
