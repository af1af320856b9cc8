# The thread that extracts a missing capture-point layout from a replay and persists it.
qh_component(quillhaven-task-cap-layout
  SOURCES src/task/cap_layout/cap_layout_extract.cpp
  DEPS krev-replay-insights-cap-layout quillhaven-config-db quillhaven-config-tables
  PRIVATE_DEPS krev-replay-insights-cap-layout-scan dovuzeruro-game-params dovuzeruro-rpc quillhaven-util-threads krev-core
               spdlog::spdlog)

qh_component_test(quillhaven-task-cap-layout-tests
  SOURCES tests/task/cap_layout/cap_layout_extract_test.cpp
  DEPS quillhaven-task-cap-layout quillhaven-config-tables spdlog::spdlog)
