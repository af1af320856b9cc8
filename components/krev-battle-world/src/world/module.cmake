# The battle world: the component layer, the world with its resources, the ingest of decoded events and the view.
qh_component(krev-battle-world
  SOURCES src/world/ecs.cpp src/world/log.cpp src/world/types.cpp src/world/battle_world.cpp src/world/view.cpp
          src/world/read.cpp
          src/world/ingest/dispatch.cpp src/world/ingest/index.cpp src/world/ingest/caps.cpp
          src/world/ingest/entities.cpp src/world/ingest/zones.cpp src/world/ingest/match_state.cpp
          src/world/ingest/positions.cpp src/world/ingest/projectiles.cpp src/world/ingest/hydrophone.cpp
          src/world/ingest/combat.cpp src/world/ingest/consumables.cpp src/world/ingest/vehicles.cpp
          src/world/ingest/aviation.cpp src/world/ingest/chat.cpp src/world/ingest/capture_points.cpp
          src/world/flight_times.cpp
  DEPS krev-replays-analyzer dovuzeruro-game-params krev-core
  PRIVATE_DEPS spdlog::spdlog fmt::fmt)

if(QH_BUILD_TESTS)
  # Builders, fakes and the world snapshot shared by every test of the component.
  add_library(krev-battle-world-test-support STATIC
    tests/support/events.cpp tests/support/fixtures.cpp tests/support/digest.cpp)
  target_include_directories(krev-battle-world-test-support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
  target_link_libraries(krev-battle-world-test-support PUBLIC krev-battle-world qh-test-log GTest::gtest spdlog::spdlog)
  qh_warnings(krev-battle-world-test-support)
endif()

qh_component_test(krev-battle-world-tests
  SOURCES tests/ecs_test.cpp tests/world_test.cpp tests/dispatch_test.cpp tests/presence_test.cpp
          tests/view_test.cpp tests/read_test.cpp tests/robustness_test.cpp tests/replay_folder_test.cpp
          tests/ingest/entities_test.cpp tests/ingest/capture_points_test.cpp tests/ingest/zones_test.cpp
          tests/ingest/match_state_test.cpp tests/ingest/positions_test.cpp tests/ingest/projectiles_test.cpp
          tests/ingest/hydrophone_test.cpp tests/ingest/combat_test.cpp tests/ingest/consumables_test.cpp
          tests/ingest/vehicles_test.cpp tests/ingest/aviation_test.cpp tests/ingest/chat_test.cpp
          tests/flight_times_test.cpp
  DEPS krev-battle-world krev-battle-world-test-support)
