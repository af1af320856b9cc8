# Builds: resolution of a player's build against the game data (resolver) and the consumable inventories
# of a battle world (seed).
qh_component(krev-replay-insights-build
  SOURCES src/build/resolver.cpp src/build/seed.cpp
  DEPS dovuzeruro-game-params krev-battle-world krev-core
  PRIVATE_DEPS krev-battle-world-report fmt::fmt spdlog::spdlog)

qh_component_test(krev-replay-insights-build-tests
  SOURCES tests/build/resolver_test.cpp tests/build/seed_test.cpp
  DEPS krev-replay-insights-build krev-battle-world-test-support)
