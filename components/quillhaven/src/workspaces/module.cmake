# The working state's replay workspaces: which workspace shows a folder or a replay, their listing
# progress, and session-statistics requests.
qh_component(quillhaven-path-components SOURCES src/workspaces/path_components.cpp DEPS quillhaven-config-paths)

qh_component(quillhaven-workspaces
  SOURCES src/workspaces/workspaces.cpp
  DEPS quillhaven-path-components quillhaven-tab-state quillhaven-replay-workspace quillhaven-ui quillhaven-config-paths)

qh_component_test(quillhaven-workspaces-tests
  SOURCES tests/workspaces/workspaces_test.cpp
  DEPS quillhaven-workspaces quillhaven-replay-parser)

# Folder and version texts come from settings, replays and the data repository.
qh_fuzz_target(workspace_texts SOURCES fuzz/workspace_texts_fuzz.cpp
  DEPS quillhaven-path-components quillhaven-cache-entry-version)
