# The window of each open tactics board: identity, saved geometry and the session's repaint hook.
qh_component(quillhaven-tactics-viewport
  SOURCES src/tactics_viewport/tactics_viewport.cpp
  DEPS quillhaven-session-steps quillhaven-ui-channel quillhaven-config-settings
  PRIVATE_DEPS qh_imgui)

qh_component_test(quillhaven-tactics-viewport-tests
  SOURCES tests/tactics_viewport/tactics_viewport_test.cpp
  DEPS quillhaven-tactics-viewport qh_imgui)

# A board's window on screen.
qh_component_test(quillhaven-tactics-viewport-gui-tests XVFB
  SOURCES tests/tactics_viewport/tactics_viewport_gui_test.cpp
  DEPS quillhaven-tactics-viewport quillhaven-shell qh_imgui)
