# The working state that the tabs, windows, menus and background work share.
qh_component(quillhaven-state-tab-state
  SOURCES src/state/tab_state/tab_state.cpp src/state/tab_state/services.cpp
  DEPS quillhaven-state-task quillhaven-state-palette quillhaven-state-replay-workspace quillhaven-state-ui-memory quillhaven-util-threads
       quillhaven-config-settings quillhaven-config-db quillhaven-viewmodel-player-tracker quillhaven-viewmodel-proxy
       krev-replay-insights-cap-layout quillhaven-state-armor-viewer quillhaven-state-records
  PRIVATE_DEPS quillhaven-config-index quillhaven-config-tables dovuzeruro-game-params spdlog::spdlog)

qh_component_test(quillhaven-state-tab-state-tests
  SOURCES tests/state/tab_state/tab_state_test.cpp tests/state/tab_state/services_test.cpp
  DEPS quillhaven-state-tab-state)
