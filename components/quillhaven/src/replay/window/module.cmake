# The replay renderer window: its records shared with the playback thread and a collaboration session,
# the messages between them, and its opening.
qh_component(quillhaven-replay-window
  SOURCES src/replay/window/messages.cpp src/replay/window/opener.cpp src/replay/window/playback_records.cpp
  DEPS quillhaven-state-render-options quillhaven-util-threads quillhaven-util-ui-channel minimap-renderer-renderer minimap-renderer-video minimap-renderer-assets
       quillhaven-app-textures
       krev-battle-world krev-replays krev-replay-insights-player-build dovuzeruro-game-params dovuzeruro-rpc
       qh-collab-client-peer qh-collab-ui-types
  PRIVATE_DEPS quillhaven-state-tab-state quillhaven-i18n quillhaven-config-settings qh_imgui fmt::fmt PNG::PNG)

qh_component_test(quillhaven-replay-window-tests
  SOURCES tests/replay/window/messages_test.cpp tests/replay/window/opener_test.cpp
          tests/replay/window/playback_records_test.cpp
  DEPS quillhaven-replay-window quillhaven-i18n dovuzeruro-gettext qh_imgui PNG::PNG)

qh_fuzz_target(peer_map_image SOURCES fuzz/peer_map_image_fuzz.cpp DEPS quillhaven-replay-window)

# The window's per-frame show: frames in, fonts and textures once, session mirroring, toolbar, map view.
qh_component(quillhaven-replay-window-show
  SOURCES src/replay/window/show.cpp
  DEPS quillhaven-replay-window quillhaven-replay-view quillhaven-app-textures quillhaven-util-ui-channel
  PRIVATE_DEPS quillhaven-app-gui-setup quillhaven-config-settings krev-core qh_imgui fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-replay-window-show-tests
  SOURCES tests/replay/window/show_test.cpp
  DEPS quillhaven-replay-window-show quillhaven-app-gui-setup quillhaven-i18n quillhaven-config-settings dovuzeruro-gettext
       qh_imgui)

# Renderer windows in a real window.
qh_component_test(quillhaven-replay-window-gui-tests XVFB
  SOURCES tests/replay/window/renderer_window_gui_test.cpp
  DEPS quillhaven-replay-window-show quillhaven-app-shell quillhaven-i18n quillhaven-config-settings qh_imgui)
