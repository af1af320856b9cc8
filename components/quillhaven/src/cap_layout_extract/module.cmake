# The thread that extracts a missing capture-point layout from a replay and persists it.
qh_component(quillhaven-cap-layout-extract
  SOURCES src/cap_layout_extract/cap_layout_extract.cpp
  DEPS krev-replay-insights-cap-layout quillhaven-config-db quillhaven-config-tables
  PRIVATE_DEPS krev-replay-insights-cap-layout-scan dovuzeruro-game-params dovuzeruro-rpc quillhaven-util krev-core
               spdlog::spdlog)

qh_component_test(quillhaven-cap-layout-extract-tests
  SOURCES tests/cap_layout_extract/cap_layout_extract_test.cpp
  DEPS quillhaven-cap-layout-extract quillhaven-config-tables spdlog::spdlog)
