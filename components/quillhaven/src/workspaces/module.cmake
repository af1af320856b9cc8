# The working state's replay workspaces: which workspace shows a folder or a replay, their listing
# progress, and session-statistics requests.
qh_component(quillhaven-workspaces
  SOURCES src/workspaces/workspaces.cpp
  DEPS quillhaven-tab-state quillhaven-replay-workspace quillhaven-ui quillhaven-config-paths)

qh_component_test(quillhaven-workspaces-tests
  SOURCES tests/workspaces/workspaces_test.cpp
  DEPS quillhaven-workspaces)
