# The settings tab: its column of sections, the application, game folder, cache and replay sections, the
# cache folder's rules.
qh_component(quillhaven-ui-settings-tab
  SOURCES src/ui/settings/tab/settings_tab.cpp src/ui/settings/tab/section_header.cpp src/ui/settings/tab/sections.cpp src/ui/settings/tab/widgets.cpp
          src/ui/settings/tab/cache_folder.cpp src/ui/settings/tab/game_translations.cpp
  DEPS quillhaven-state-tab-state quillhaven-state-task quillhaven-data-game-data-cache quillhaven-data-game-data quillhaven-app-menus
  PRIVATE_DEPS krev-core krev-data-mgr-cas krev-data-mgr-dump-maintenance quillhaven-app-repeated-widgets quillhaven-app-ui-text quillhaven-app-frame quillhaven-app-frame-windows quillhaven-i18n qh_imgui fmt::fmt spdlog::spdlog)

# Its place in the application.
qh_component(quillhaven-ui-settings-tab-wiring
  SOURCES src/ui/settings/tab/wiring.cpp
  DEPS quillhaven-ui-settings-tab quillhaven-app-shell quillhaven-app-gui-setup
  PRIVATE_DEPS quillhaven-task-game-folder quillhaven-task-twitch quillhaven-app-main-tabs quillhaven-app-palette-actions quillhaven-app-frame-windows
               quillhaven-ui-settings-integrations quillhaven-config-paths qh_imgui)

qh_component_test(quillhaven-ui-settings-tab-tests
  SOURCES tests/ui/settings/tab/cache_folder_test.cpp tests/ui/settings/tab/settings_tab_test.cpp
          tests/ui/settings/tab/twitch_section_test.cpp
  DEPS quillhaven-ui-settings-tab quillhaven-app-list-rows quillhaven-ui-settings-tab-wiring quillhaven-boot-wiring quillhaven-app-frame-windows
       quillhaven-i18n quillhaven-config-tables quillhaven-task-twitch qh-test-python-server qh-test-paths qh-test-log qh_imgui krev-core
       krev-data-mgr-builds)

# The tab in a real window, after choosing the sample installation.
qh_component_test(quillhaven-ui-settings-tab-gui-tests XVFB
  SOURCES tests/ui/settings/tab/settings_tab_gui_test.cpp tests/ui/settings/tab/twitch_section_gui_test.cpp
  DEPS quillhaven-ui-settings-tab quillhaven-ui-settings-tab-wiring quillhaven-boot-wiring quillhaven-app-shell
       quillhaven-i18n quillhaven-task-twitch qh-test-python-server qh-test-paths qh_imgui PNG::PNG krev-core
       krev-data-mgr-builds krev-data-mgr-cas krev-data-mgr-dump-maintenance)
