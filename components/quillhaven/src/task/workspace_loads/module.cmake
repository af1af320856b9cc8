# Pending loads of replay workspaces: the frame starts each workspace's scan, then its read, as soon
# as game data, the database and the async runtime are there.
qh_component(quillhaven-task-workspace-loads
  SOURCES src/task/workspace_loads/workspace_loads.cpp
  DEPS quillhaven-task-directory-scan quillhaven-state-tab-state
  PRIVATE_DEPS quillhaven-state-workspaces quillhaven-task-scan-directory spdlog::spdlog)

qh_component_test(quillhaven-task-workspace-loads-tests
  SOURCES tests/task/workspace_loads/workspace_loads_test.cpp
  DEPS quillhaven-task-workspace-loads quillhaven-state-workspaces quillhaven-config-tables spdlog::spdlog)
