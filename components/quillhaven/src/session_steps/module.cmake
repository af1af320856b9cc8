# The frame's collaboration steps and the secondary windows they follow: the network warning and session
# start, the hosted session's events, renderer windows, tactics boards, ship assets and armor views.
qh_component(quillhaven-session-steps
  SOURCES src/session_steps/session_start.cpp src/session_steps/renderer_windows.cpp
          src/session_steps/tactics_boards.cpp src/session_steps/ship_assets.cpp
  DEPS quillhaven-tab-state quillhaven-frame quillhaven-replay quillhaven-util quillhaven-ui-channel quillhaven-renderer-window
       quillhaven-config-settings quillhaven-version
  PRIVATE_DEPS quillhaven-i18n quillhaven-viewmodel-tactics krev-core qh_imgui spdlog::spdlog)

# Plugging the steps into the application object.
qh_component(quillhaven-session-steps-app
  SOURCES src/session_steps/install.cpp
  DEPS quillhaven-session-steps quillhaven-shell)

qh_component_test(quillhaven-session-steps-tests
  SOURCES tests/session_steps/session_start_test.cpp tests/session_steps/renderer_windows_test.cpp
          tests/session_steps/tactics_boards_test.cpp tests/session_steps/ship_assets_test.cpp
  DEPS quillhaven-session-steps quillhaven-session-steps-app quillhaven-replay-parser quillhaven-i18n qh_imgui PNG::PNG)

# The network warning in a real window.
qh_component_test(quillhaven-session-steps-gui-tests XVFB
  SOURCES tests/session_steps/network_warning_gui_test.cpp
  DEPS quillhaven-session-steps quillhaven-shell quillhaven-i18n qh_imgui)
