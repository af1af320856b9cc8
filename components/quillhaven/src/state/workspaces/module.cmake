# The working state's replay workspaces: which workspace shows a folder or a replay, their listing
# progress, and session-statistics requests.
qh_component(quillhaven-state-path-components SOURCES src/state/workspaces/path_components.cpp DEPS quillhaven-config-paths)

qh_component(quillhaven-state-workspaces
  SOURCES src/state/workspaces/workspaces.cpp
  DEPS quillhaven-state-path-components quillhaven-state-tab-state quillhaven-state-replay-workspace quillhaven-state-tabs quillhaven-config-paths)

qh_component_test(quillhaven-state-workspaces-tests
  SOURCES tests/state/workspaces/workspaces_test.cpp
  DEPS quillhaven-state-workspaces quillhaven-task-replay-parser)

# Folder and version texts come from settings, replays and the data repository.
qh_fuzz_target(workspace_texts SOURCES fuzz/workspace_texts_fuzz.cpp
  DEPS quillhaven-state-path-components quillhaven-data-cache-entry-version)
