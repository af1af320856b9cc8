# The working state that the tabs, windows, menus and background work share.
qh_component(quillhaven-tab-state
  SOURCES src/tab_state/tab_state.cpp
  DEPS quillhaven-task quillhaven-command-palette quillhaven-replay-workspace quillhaven-ui-memory quillhaven-util quillhaven-config-settings quillhaven-config-db
       quillhaven-viewmodel-player-tracker krev-replay-insights-cap-layout)

qh_component_test(quillhaven-tab-state-tests
  SOURCES tests/tab_state/tab_state_test.cpp
  DEPS quillhaven-tab-state)
