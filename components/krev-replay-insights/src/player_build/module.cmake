# Builds: resolution of a player's build against the game data (resolver), the consumable inventories of a
# battle world (seed), and the ship-build planner links (krevsb).
qh_component(krev-replay-insights-player-build
  SOURCES src/player_build/resolver.cpp src/player_build/seed.cpp src/player_build/krevsb.cpp src/player_build/display.cpp
  DEPS dovuzeruro-game-params krev-battle-world krev-core
  PRIVATE_DEPS krev-battle-world-report fmt::fmt spdlog::spdlog nlohmann_json::nlohmann_json ZLIB::ZLIB
               PkgConfig::SODIUM)

qh_component_test(krev-replay-insights-player-build-tests
  SOURCES tests/player_build/resolver_test.cpp tests/player_build/seed_test.cpp tests/player_build/krevsb_test.cpp tests/player_build/display_test.cpp
          tests/player_build/sample_replays_test.cpp
  DEPS krev-replay-insights-player-build krev-battle-world-report krev-battle-world-test-support krev-replays
       dovuzeruro-data dovuzeruro-rpc)
