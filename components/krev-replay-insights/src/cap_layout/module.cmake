# Capture-point layouts: the set, its stored forms (the cap_layouts rows and cap_layouts.bin), the start-up
# load and the scan of a replay's capture points.
qh_component(krev-replay-insights-cap-layout
  SOURCES src/cap_layout/log.cpp src/cap_layout/store.cpp src/cap_layout/archive.cpp src/cap_layout/file.cpp
          src/cap_layout/persistence.cpp
  DEPS krev-core qh-platform
  PRIVATE_DEPS quillhaven-config-tables quillhaven-config-paths spdlog::spdlog fmt::fmt)

qh_component_test(krev-replay-insights-cap-layout-tests
  SOURCES tests/cap_layout/store_test.cpp tests/cap_layout/archive_test.cpp tests/cap_layout/persistence_test.cpp
          tests/cap_layout/support.cpp
  DEPS krev-replay-insights-cap-layout quillhaven-config-db nlohmann_json::nlohmann_json spdlog::spdlog)

# The file and row readers take outside bytes.
qh_fuzz_target(cap_layout_archive SOURCES fuzz/cap_layout_archive_fuzz.cpp DEPS krev-replay-insights-cap-layout)
