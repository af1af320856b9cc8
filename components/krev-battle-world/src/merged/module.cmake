# Several recordings of one battle played into one world in common clock order.
qh_component(krev-battle-world-merged
  SOURCES src/merged/merge_error.cpp src/merged/pre_pass.cpp src/merged/merged_battle.cpp
  DEPS krev-battle-world krev-core krev-replays-analyzer
  PRIVATE_DEPS fmt::fmt spdlog::spdlog)

qh_component_test(krev-battle-world-merged-tests
  SOURCES tests/merged/pre_pass_test.cpp tests/merged/merged_battle_test.cpp
  DEPS krev-battle-world-merged spdlog::spdlog)
if(QH_BUILD_TESTS)
  # The sample build (fuzz/sample_build.hpp) that the merged battles are played with.
  target_include_directories(krev-battle-world-merged-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endif()

# Fuzz target (cmake/QhFuzz.cmake): two packet streams cut from one input, merged and played.
qh_fuzz_target(merged_battle SOURCES fuzz/merged_battle_fuzz.cpp
  DEPS krev-battle-world-merged dovuzeruro-game-params qh-test-paths SEEDS fixtures/streams/*.stream)
