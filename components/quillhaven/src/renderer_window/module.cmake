# The replay renderer window: its records shared with the playback thread and a collaboration session,
# the messages between them, and its opening.
qh_component(quillhaven-renderer-window
  SOURCES src/renderer_window/messages.cpp src/renderer_window/opener.cpp src/renderer_window/playback_records.cpp
          src/renderer_window/show.cpp
  DEPS quillhaven-replay quillhaven-util quillhaven-ui-channel minimap-renderer-renderer minimap-renderer-video minimap-renderer-assets
       krev-battle-world krev-replays krev-replay-insights-build dovuzeruro-game-params dovuzeruro-rpc
  PRIVATE_DEPS quillhaven-tab-state quillhaven-viewmodel-tactics quillhaven-i18n quillhaven-config-settings qh_imgui fmt::fmt PNG::PNG)

qh_component_test(quillhaven-renderer-window-tests
  SOURCES tests/renderer_window/messages_test.cpp tests/renderer_window/opener_test.cpp
          tests/renderer_window/playback_records_test.cpp tests/renderer_window/show_test.cpp
  DEPS quillhaven-renderer-window quillhaven-i18n dovuzeruro-gettext qh_imgui)

# Plugging the openers into the inspector's render action and the joined session.
qh_component(quillhaven-renderer-window-app
  SOURCES src/renderer_window/install.cpp
  DEPS quillhaven-renderer-window quillhaven-session-steps quillhaven-collab-client)

qh_component_test(quillhaven-renderer-window-app-tests
  SOURCES tests/renderer_window/install_test.cpp
  DEPS quillhaven-renderer-window-app)

# Renderer windows in a real window.
qh_component_test(quillhaven-renderer-window-gui-tests XVFB
  SOURCES tests/renderer_window/renderer_window_gui_test.cpp
  DEPS quillhaven-renderer-window quillhaven-shell quillhaven-i18n quillhaven-config-settings qh_imgui)
