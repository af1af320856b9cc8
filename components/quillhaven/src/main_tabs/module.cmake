# The main dock's tabs: titles, decoration, context menu and the bodies that hold a dock or panels of their
# own. The bodies of other features come in through ports.
qh_component(quillhaven-main-tabs
  SOURCES src/main_tabs/siphash.cpp src/main_tabs/tab_viewer.cpp src/main_tabs/nested_docks.cpp
          src/main_tabs/unpacker_body.cpp
  DEPS quillhaven-dock quillhaven-tab-state quillhaven-db-records quillhaven-game-data quillhaven-game-file-threads
       quillhaven-ui-channel quillhaven-viewmodel-unpacker
  PRIVATE_DEPS quillhaven-i18n quillhaven-command-palette quillhaven-config-query quillhaven-ui-text-helpers qh_imgui)

# The nested docks drawn by the dock widget; linked by the application, not by the tests.
qh_component(quillhaven-main-tabs-dock
  SOURCES src/main_tabs/dock_calls.cpp
  DEPS quillhaven-main-tabs
  PRIVATE_DEPS quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-main-tabs-tests
  SOURCES tests/main_tabs/siphash_test.cpp tests/main_tabs/tab_viewer_test.cpp tests/main_tabs/nested_docks_test.cpp
          tests/main_tabs/unpacker_body_test.cpp
  DEPS quillhaven-main-tabs quillhaven-i18n quillhaven-config-query qh_imgui)

qh_component_test(quillhaven-main-tabs-gui-tests XVFB
  SOURCES tests/main_tabs/main_tabs_gui_test.cpp
  DEPS quillhaven-main-tabs quillhaven-shell quillhaven-i18n qh_imgui PNG::PNG)
