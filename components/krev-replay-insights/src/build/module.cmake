# Builds: resolution of a player's build against the game data (resolver), the consumable inventories of a
# battle world (seed), and the ship-build planner links (krevsb).
qh_component(krev-replay-insights-build
  SOURCES src/build/resolver.cpp src/build/seed.cpp src/build/krevsb.cpp src/build/display.cpp
  DEPS dovuzeruro-game-params krev-battle-world krev-core
  PRIVATE_DEPS krev-battle-world-report fmt::fmt spdlog::spdlog nlohmann_json::nlohmann_json ZLIB::ZLIB
               PkgConfig::SODIUM)

qh_component_test(krev-replay-insights-build-tests
  SOURCES tests/build/resolver_test.cpp tests/build/seed_test.cpp tests/build/krevsb_test.cpp tests/build/display_test.cpp
          tests/build/sample_replays_test.cpp
  DEPS krev-replay-insights-build krev-battle-world-report krev-battle-world-test-support krev-replays
       dovuzeruro-data dovuzeruro-rpc)
