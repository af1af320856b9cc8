# The working state that the tabs, windows, menus and background work share.
qh_component(quillhaven-tab-state
  SOURCES src/tab_state/tab_state.cpp src/tab_state/services.cpp
  DEPS quillhaven-task quillhaven-command-palette quillhaven-replay-workspace quillhaven-ui-memory quillhaven-util
       quillhaven-config-settings quillhaven-config-db quillhaven-viewmodel-player-tracker quillhaven-viewmodel-proxy
       krev-replay-insights-cap-layout quillhaven-armor-viewer-state quillhaven-db-records
  PRIVATE_DEPS quillhaven-config-index quillhaven-config-tables dovuzeruro-game-params spdlog::spdlog)

qh_component_test(quillhaven-tab-state-tests
  SOURCES tests/tab_state/tab_state_test.cpp tests/tab_state/services_test.cpp
  DEPS quillhaven-tab-state)
