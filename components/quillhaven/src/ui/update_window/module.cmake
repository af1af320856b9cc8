# The self-update window: one view per state of the update, with its buttons.
qh_component(quillhaven-ui-update-window
  SOURCES src/ui/update_window/update_window.cpp
  DEPS quillhaven-integrations-self-update quillhaven-util-ui-channel
  PRIVATE_DEPS quillhaven-i18n qh_imgui fmt::fmt)

# The window in the program: its frame step, the File menu's entry and the restart's ports.
qh_component(quillhaven-ui-update-window-wiring
  SOURCES src/ui/update_window/wiring.cpp
  DEPS quillhaven-ui-update-window
  PRIVATE_DEPS quillhaven-app-shell quillhaven-app-frame-windows quillhaven-config-settings krev-core spdlog::spdlog)

qh_component_test(quillhaven-ui-update-window-tests
  SOURCES tests/ui/update_window/update_window_test.cpp
  DEPS quillhaven-ui-update-window quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-ui-update-window-gui-tests XVFB
  SOURCES tests/ui/update_window/update_window_gui_test.cpp
  DEPS quillhaven-ui-update-window quillhaven-app-shell quillhaven-i18n krev-core qh_imgui)

qh_component_test(quillhaven-ui-update-window-wiring-tests
  SOURCES tests/ui/update_window/wiring_test.cpp
  DEPS quillhaven-ui-update-window-wiring quillhaven-app-shell)
