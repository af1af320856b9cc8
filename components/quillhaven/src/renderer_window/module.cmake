# The replay renderer window: its records shared with the playback thread and a collaboration session,
# the messages between them, and its opening.
qh_component(quillhaven-renderer-window
  SOURCES src/renderer_window/messages.cpp src/renderer_window/opener.cpp
  DEPS quillhaven-replay quillhaven-util minimap-renderer-renderer minimap-renderer-video minimap-renderer-assets
       krev-battle-world dovuzeruro-game-params dovuzeruro-rpc
  PRIVATE_DEPS quillhaven-tab-state PNG::PNG)

qh_component_test(quillhaven-renderer-window-tests
  SOURCES tests/renderer_window/messages_test.cpp tests/renderer_window/opener_test.cpp
  DEPS quillhaven-renderer-window)
