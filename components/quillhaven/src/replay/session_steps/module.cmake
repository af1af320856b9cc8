# The frame's collaboration steps and the secondary windows they follow: the network warning and session
# start, the hosted session's events, renderer windows, tactics boards, ship assets and armor views.
qh_component(quillhaven-replay-session-steps
  SOURCES src/replay/session_steps/session_start.cpp src/replay/session_steps/renderer_windows.cpp
          src/replay/session_steps/tactics_boards.cpp src/replay/session_steps/ship_assets.cpp
  DEPS quillhaven-state-tab-state quillhaven-app-frame quillhaven-state-render-options quillhaven-util-threads quillhaven-util-ui-channel quillhaven-replay-window
       quillhaven-config-settings quillhaven-util-version quillhaven-replay-board-state quillhaven-replay-assets
       quillhaven-data-game-data krev-replay-insights-cap-layout quillhaven-config-db
       quillhaven-armor-common-armor-viewer-state quillhaven-armor-common-ship-loading quillhaven-viewport-3d
  PRIVATE_DEPS quillhaven-i18n quillhaven-viewmodel-tactics krev-core qh_imgui spdlog::spdlog)

# Plugging the steps into the application object.
qh_component(quillhaven-replay-session-steps-app
  SOURCES src/replay/session_steps/install.cpp
  DEPS quillhaven-replay-session-steps quillhaven-app-shell)

qh_component_test(quillhaven-replay-session-steps-tests
  SOURCES tests/replay/session_steps/session_start_test.cpp tests/replay/session_steps/renderer_windows_test.cpp
          tests/replay/session_steps/tactics_boards_test.cpp tests/replay/session_steps/ship_assets_test.cpp
  DEPS quillhaven-replay-session-steps quillhaven-replay-session-steps-app quillhaven-task-replay-parser quillhaven-i18n qh_imgui PNG::PNG)

# The network warning in a real window.
qh_component_test(quillhaven-replay-session-steps-gui-tests XVFB
  SOURCES tests/replay/session_steps/network_warning_gui_test.cpp
  DEPS quillhaven-replay-session-steps quillhaven-app-shell quillhaven-i18n qh_imgui)
