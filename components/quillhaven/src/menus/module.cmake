# The main menu bar, the settings rows it shares, and the crash and About window bodies.
qh_component(quillhaven-menus
  SOURCES src/menus/menus.cpp src/menus/shell_windows.cpp
  DEPS quillhaven-config-settings quillhaven-version
  PRIVATE_DEPS krev-core quillhaven-frame quillhaven-frame-windows quillhaven-i18n quillhaven-ui-text-helpers qh_imgui
               spdlog::spdlog)

qh_component_test(quillhaven-menus-tests
  SOURCES tests/menus/menus_test.cpp
  DEPS quillhaven-menus quillhaven-frame quillhaven-frame-windows quillhaven-i18n qh_imgui)

# The menu bar with a menu open and the crash and About windows in a real window.
qh_component_test(quillhaven-menus-gui-tests XVFB
  SOURCES tests/menus/menus_gui_test.cpp
  DEPS quillhaven-menus quillhaven-frame quillhaven-shell quillhaven-i18n qh_imgui)
