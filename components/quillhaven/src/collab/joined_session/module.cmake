# The joined side of a collaboration session: its events, the renderer windows bound to it and their end.
qh_component(quillhaven-collab-joined-session
  SOURCES src/collab/joined_session/collab_client.cpp src/collab/joined_session/shared_window_row.cpp
  DEPS quillhaven-replay-session-steps quillhaven-state-tab-state quillhaven-util-ui-channel
  PRIVATE_DEPS quillhaven-collab-repaint quillhaven-i18n quillhaven-app-menus krev-core qh_imgui spdlog::spdlog)

# Plugging it into the application object.
qh_component(quillhaven-collab-joined-session-app
  SOURCES src/collab/joined_session/install.cpp
  DEPS quillhaven-collab-joined-session quillhaven-app-shell)

qh_component_test(quillhaven-collab-joined-session-tests
  SOURCES tests/collab/joined_session/collab_client_test.cpp tests/collab/joined_session/shared_window_row_test.cpp
  DEPS quillhaven-collab-joined-session quillhaven-collab-joined-session-app quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-collab-joined-session-gui-tests XVFB
  SOURCES tests/collab/joined_session/shared_window_row_gui_test.cpp
  DEPS quillhaven-collab-joined-session quillhaven-app-shell quillhaven-i18n qh_imgui)
