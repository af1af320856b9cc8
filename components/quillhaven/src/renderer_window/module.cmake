# The replay renderer window: its records shared with the playback thread and a collaboration session,
# the messages between them, and its opening.
qh_component(quillhaven-renderer-window
  SOURCES src/renderer_window/messages.cpp src/renderer_window/opener.cpp src/renderer_window/playback_records.cpp
  DEPS quillhaven-replay quillhaven-util quillhaven-ui-channel minimap-renderer-renderer minimap-renderer-video minimap-renderer-assets
       quillhaven-renderer-textures
       krev-battle-world krev-replays krev-replay-insights-build dovuzeruro-game-params dovuzeruro-rpc
  PRIVATE_DEPS quillhaven-tab-state quillhaven-viewmodel-tactics quillhaven-i18n quillhaven-config-settings qh_imgui fmt::fmt PNG::PNG)

qh_component_test(quillhaven-renderer-window-tests
  SOURCES tests/renderer_window/messages_test.cpp tests/renderer_window/opener_test.cpp
          tests/renderer_window/playback_records_test.cpp
  DEPS quillhaven-renderer-window quillhaven-i18n dovuzeruro-gettext qh_imgui PNG::PNG)

qh_fuzz_target(peer_map_image SOURCES fuzz/peer_map_image_fuzz.cpp DEPS quillhaven-renderer-window)

# The window's per-frame show: frames in, fonts and textures once, session mirroring, toolbar, map view.
qh_component(quillhaven-renderer-window-show
  SOURCES src/renderer_window/show.cpp
  DEPS quillhaven-renderer-window quillhaven-renderer-view quillhaven-renderer-textures quillhaven-ui-channel
  PRIVATE_DEPS quillhaven-gui-setup quillhaven-config-settings krev-core qh_imgui fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-renderer-window-show-tests
  SOURCES tests/renderer_window/show_test.cpp
  DEPS quillhaven-renderer-window-show quillhaven-gui-setup quillhaven-i18n quillhaven-config-settings dovuzeruro-gettext
       qh_imgui)

# Plugging the openers into the inspector's render action and the joined session.
qh_component(quillhaven-renderer-window-app
  SOURCES src/renderer_window/install.cpp
  DEPS quillhaven-renderer-window quillhaven-renderer-window-show quillhaven-session-steps quillhaven-collab-client)

qh_component_test(quillhaven-renderer-window-app-tests
  SOURCES tests/renderer_window/install_test.cpp
  DEPS quillhaven-renderer-window-app quillhaven-clipboard-handoff qh_imgui)

# Renderer windows in a real window.
qh_component_test(quillhaven-renderer-window-gui-tests XVFB
  SOURCES tests/renderer_window/renderer_window_gui_test.cpp
  DEPS quillhaven-renderer-window-show quillhaven-shell quillhaven-i18n quillhaven-config-settings qh_imgui)
