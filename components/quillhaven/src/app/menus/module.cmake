# The main menu bar, the settings rows it shares, and the crash and About window bodies.
qh_component(quillhaven-app-menus
  SOURCES src/app/menus/menus.cpp src/app/menus/shell_windows.cpp
  DEPS quillhaven-config-settings quillhaven-util-version
  PRIVATE_DEPS krev-core quillhaven-app-frame quillhaven-app-frame-windows quillhaven-i18n quillhaven-app-ui-text qh_imgui
               spdlog::spdlog)

qh_component_test(quillhaven-app-menus-tests
  SOURCES tests/app/menus/menus_test.cpp
  DEPS quillhaven-app-menus quillhaven-app-frame quillhaven-app-frame-windows quillhaven-i18n qh_imgui)

# The menu bar with a menu open and the crash and About windows in a real window.
qh_component_test(quillhaven-app-menus-gui-tests XVFB
  SOURCES tests/app/menus/menus_gui_test.cpp
  DEPS quillhaven-app-menus quillhaven-app-frame quillhaven-app-shell quillhaven-i18n qh_imgui)
