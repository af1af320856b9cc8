# Pending loads of replay workspaces: the frame starts each workspace's scan, then its read, as soon
# as game data, the database and the async runtime are there.
qh_component(quillhaven-workspace-loads
  SOURCES src/workspace_loads/workspace_loads.cpp
  DEPS quillhaven-directory-scan quillhaven-tab-state
  PRIVATE_DEPS quillhaven-workspaces quillhaven-boot-scan spdlog::spdlog)

qh_component_test(quillhaven-workspace-loads-tests
  SOURCES tests/workspace_loads/workspace_loads_test.cpp
  DEPS quillhaven-workspace-loads quillhaven-workspaces quillhaven-config-tables spdlog::spdlog)
