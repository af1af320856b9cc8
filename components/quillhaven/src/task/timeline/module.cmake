# The battle timeline of a shown replay, extracted and merged with the other recordings on its own thread.
qh_component(quillhaven-task-timeline
  SOURCES src/task/timeline/timeline_extraction.cpp
  DEPS krev-replay-insights-timeline krev-replays
  PRIVATE_DEPS quillhaven-util-threads krev-core spdlog::spdlog)

qh_component_test(quillhaven-task-timeline-tests
  SOURCES tests/task/timeline/timeline_extraction_test.cpp
  DEPS quillhaven-task-timeline dovuzeruro-game-params dovuzeruro-rpc dovuzeruro-data krev-replays spdlog::spdlog)
if(QH_BUILD_TESTS)
  target_include_directories(quillhaven-task-timeline-tests PRIVATE ${CMAKE_SOURCE_DIR}/components/krev-battle-world)
endif()
