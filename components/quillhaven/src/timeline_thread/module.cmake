# The battle timeline of a shown replay, extracted and merged with the other recordings on its own thread.
qh_component(quillhaven-timeline-thread
  SOURCES src/timeline_thread/timeline_extraction.cpp
  DEPS krev-replay-insights-timeline krev-replays
  PRIVATE_DEPS quillhaven-util krev-core spdlog::spdlog)

qh_component_test(quillhaven-timeline-thread-tests
  SOURCES tests/timeline_thread/timeline_extraction_test.cpp
  DEPS quillhaven-timeline-thread dovuzeruro-game-params dovuzeruro-rpc dovuzeruro-data krev-replays spdlog::spdlog)
if(QH_BUILD_TESTS)
  target_include_directories(quillhaven-timeline-thread-tests PRIVATE ${CMAKE_SOURCE_DIR}/components/krev-battle-world)
endif()
