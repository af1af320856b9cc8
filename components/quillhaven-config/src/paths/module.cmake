qh_component(quillhaven-config-paths
  SOURCES src/paths/paths.cpp
  DEPS qh-platform)

qh_component_test(quillhaven-config-paths-tests
  SOURCES tests/paths/paths_test.cpp
  DEPS quillhaven-config-paths)
