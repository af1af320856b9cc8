# The battle timeline: notable moments of one battle, collected while a replay runs through a world of its own.
qh_component(krev-replay-insights-timeline
  SOURCES src/timeline/timeline.cpp src/timeline/collector.cpp
  DEPS krev-battle-world krev-replays krev-core dovuzeruro-game-params
  PRIVATE_DEPS fmt::fmt spdlog::spdlog)

qh_component_test(krev-replay-insights-timeline-tests
  SOURCES tests/timeline/timeline_test.cpp tests/timeline/collector_test.cpp tests/timeline/sample_replays_test.cpp
  DEPS krev-replay-insights-timeline krev-battle-world-test-support qh-test-paths qh-test-log)
if(QH_BUILD_TESTS)
  # The sample build that the sample replays are played with.
  target_include_directories(krev-replay-insights-timeline-tests PRIVATE
    ${CMAKE_SOURCE_DIR}/components/krev-battle-world)
endif()

# The battle report and the timeline of a replay's packet stream, played in a world of the sample build.
qh_fuzz_target(battle_timeline SOURCES fuzz/battle_timeline_fuzz.cpp
  DEPS krev-replay-insights-timeline krev-battle-world-report krev-battle-world krev-replays dovuzeruro-data
       dovuzeruro-game-params dovuzeruro-rpc qh-test-paths
  SEEDS fixtures/streams/*.stream)
foreach(target fuzz-battle_timeline fuzz-battle_timeline-corpus)
  if(TARGET ${target})
    # The sample build of the battle world's fuzz targets (fuzz/sample_build.hpp).
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/components/krev-battle-world)
  endif()
endforeach()
