# The main dock's tabs: titles, decoration, context menu and the bodies that hold a dock or panels of their
# own. The bodies of other features come in through ports.
qh_component(quillhaven-app-main-tabs
  SOURCES src/app/main_tabs/siphash.cpp src/app/main_tabs/tab_viewer.cpp src/app/main_tabs/nested_docks.cpp
          src/app/main_tabs/unpacker_body.cpp
  DEPS quillhaven-app-dock quillhaven-state-tab-state quillhaven-state-records quillhaven-data-game-data quillhaven-task-game-files
       quillhaven-util-ui-channel quillhaven-viewmodel-unpacker
  PRIVATE_DEPS quillhaven-i18n quillhaven-app-command-palette quillhaven-config-query quillhaven-app-ui-text qh_imgui)

# The nested docks drawn by the dock widget; linked by the application, not by the tests.
qh_component(quillhaven-app-main-tabs-dock
  SOURCES src/app/main_tabs/dock_calls.cpp
  DEPS quillhaven-app-main-tabs
  PRIVATE_DEPS quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-app-main-tabs-tests
  SOURCES tests/app/main_tabs/siphash_test.cpp tests/app/main_tabs/tab_viewer_test.cpp tests/app/main_tabs/nested_docks_test.cpp
          tests/app/main_tabs/unpacker_body_test.cpp
  DEPS quillhaven-app-main-tabs quillhaven-i18n quillhaven-config-query qh_imgui)

qh_component_test(quillhaven-app-main-tabs-gui-tests XVFB
  SOURCES tests/app/main_tabs/main_tabs_gui_test.cpp
  DEPS quillhaven-app-main-tabs quillhaven-app-shell quillhaven-i18n qh_imgui PNG::PNG)
