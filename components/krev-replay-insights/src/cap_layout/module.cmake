# Capture-point layouts: the set, its stored forms (the cap_layouts rows and cap_layouts.bin) and the start-up
# load; and, apart so that the store does not pull in the battle world, the scan of a replay's capture points.
qh_component(krev-replay-insights-cap-layout
  SOURCES src/cap_layout/log.cpp src/cap_layout/store.cpp src/cap_layout/archive.cpp src/cap_layout/file.cpp
          src/cap_layout/persistence.cpp
  DEPS krev-core qh-platform
  PRIVATE_DEPS quillhaven-config-tables quillhaven-config-paths spdlog::spdlog fmt::fmt)

qh_component(krev-replay-insights-cap-layout-scan
  SOURCES src/cap_layout/scan.cpp
  DEPS krev-replay-insights-cap-layout krev-battle-world
  PRIVATE_DEPS krev-replays dovuzeruro-game-params spdlog::spdlog)

qh_component_test(krev-replay-insights-cap-layout-tests
  SOURCES tests/cap_layout/store_test.cpp tests/cap_layout/archive_test.cpp tests/cap_layout/persistence_test.cpp
          tests/cap_layout/scan_test.cpp tests/cap_layout/support.cpp
  DEPS krev-replay-insights-cap-layout krev-replay-insights-cap-layout-scan quillhaven-config-db dovuzeruro-data
       nlohmann_json::nlohmann_json spdlog::spdlog)

# The file and row readers take outside bytes.
qh_fuzz_target(cap_layout_archive SOURCES fuzz/cap_layout_archive_fuzz.cpp DEPS krev-replay-insights-cap-layout)
