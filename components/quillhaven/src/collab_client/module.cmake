# The joined side of a collaboration session: its events, the renderer windows bound to it and their end.
qh_component(quillhaven-collab-client
  SOURCES src/collab_client/collab_client.cpp src/collab_client/shared_window_row.cpp
  DEPS quillhaven-session-steps quillhaven-tab-state quillhaven-ui-channel
  PRIVATE_DEPS quillhaven-i18n quillhaven-menus krev-core qh_imgui spdlog::spdlog)

# Plugging it into the application object.
qh_component(quillhaven-collab-client-app
  SOURCES src/collab_client/install.cpp
  DEPS quillhaven-collab-client quillhaven-shell)

qh_component_test(quillhaven-collab-client-tests
  SOURCES tests/collab_client/collab_client_test.cpp tests/collab_client/shared_window_row_test.cpp
  DEPS quillhaven-collab-client quillhaven-collab-client-app quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-collab-client-gui-tests XVFB
  SOURCES tests/collab_client/shared_window_row_gui_test.cpp
  DEPS quillhaven-collab-client quillhaven-shell quillhaven-i18n qh_imgui)
