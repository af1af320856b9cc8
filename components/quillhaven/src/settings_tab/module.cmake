# The settings tab: its column of sections, the application, game folder, cache and replay sections, the
# cache folder's rules, and two list bodies of the replay views.
qh_component(quillhaven-settings-tab
  SOURCES src/settings_tab/settings_tab.cpp src/settings_tab/sections.cpp src/settings_tab/widgets.cpp
          src/settings_tab/cache_folder.cpp src/settings_tab/game_translations.cpp
  DEPS quillhaven-tab-state quillhaven-task quillhaven-game-data-cache quillhaven-game-data quillhaven-menus
  PRIVATE_DEPS krev-core quillhaven-frame quillhaven-frame-windows quillhaven-i18n qh_imgui fmt::fmt spdlog::spdlog)

# The two list bodies alone, so the replay views draw them without the tab.
qh_component(quillhaven-settings-tab-list-rows
  SOURCES src/settings_tab/list_rows.cpp
  DEPS krev-core qh_imgui
  PRIVATE_DEPS quillhaven-ui quillhaven-i18n)

# Its place in the application.
qh_component(quillhaven-settings-tab-wiring
  SOURCES src/settings_tab/wiring.cpp
  DEPS quillhaven-settings-tab quillhaven-shell quillhaven-gui-setup
  PRIVATE_DEPS quillhaven-game-folder quillhaven-main-tabs quillhaven-palette-actions quillhaven-frame-windows
               quillhaven-settings-integrations quillhaven-config-paths qh_imgui)

qh_component_test(quillhaven-settings-tab-tests
  SOURCES tests/settings_tab/cache_folder_test.cpp tests/settings_tab/settings_tab_test.cpp
  DEPS quillhaven-settings-tab quillhaven-settings-tab-list-rows quillhaven-settings-tab-wiring quillhaven-app-services quillhaven-frame-windows
       quillhaven-i18n quillhaven-config-tables qh_imgui krev-core)

# The tab in a real window, after choosing the sample installation.
qh_component_test(quillhaven-settings-tab-gui-tests XVFB
  SOURCES tests/settings_tab/settings_tab_gui_test.cpp
  DEPS quillhaven-settings-tab quillhaven-settings-tab-wiring quillhaven-app-services quillhaven-shell
       quillhaven-i18n qh_imgui PNG::PNG krev-core)
