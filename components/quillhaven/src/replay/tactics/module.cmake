# The window of each open tactics board: identity, saved geometry and the session's repaint hook.
qh_component(quillhaven-replay-tactics
  SOURCES src/replay/tactics/tactics_viewport.cpp
  DEPS quillhaven-replay-session-steps quillhaven-util-ui-channel quillhaven-config-settings
  PRIVATE_DEPS qh_imgui)

qh_component_test(quillhaven-replay-tactics-tests
  SOURCES tests/replay/tactics/tactics_viewport_test.cpp
  DEPS quillhaven-replay-tactics qh_imgui)

# A board's window on screen.
qh_component_test(quillhaven-replay-tactics-gui-tests XVFB
  SOURCES tests/replay/tactics/tactics_viewport_gui_test.cpp
  DEPS quillhaven-replay-tactics quillhaven-app-shell qh_imgui)
