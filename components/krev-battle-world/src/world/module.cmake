# The battle world: the component layer, the world with its resources, the ingest of decoded events and the view.
qh_component(krev-battle-world
  SOURCES src/world/ecs.cpp src/world/log.cpp src/world/types.cpp
  DEPS krev-replays-analyzer dovuzeruro-game-params krev-core
  PRIVATE_DEPS spdlog::spdlog fmt::fmt)

qh_component_test(krev-battle-world-tests
  SOURCES tests/ecs_test.cpp
  DEPS krev-battle-world)
