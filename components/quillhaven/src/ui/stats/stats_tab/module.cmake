# The Stats tab: its frame and inner dock, the filter bar, the chart toolbar and the chart image copy.
qh_component(quillhaven-ui-stats-stats-tab
  SOURCES src/ui/stats/stats_tab/stats_tab.cpp
  DEPS quillhaven-ui-stats-charts quillhaven-ui-stats-overview quillhaven-state-tab-state quillhaven-app-main-tabs
       quillhaven-app-dock qh_imgui
  PRIVATE_DEPS quillhaven-app-clipboard quillhaven-app-repeated-widgets quillhaven-app-ui-text quillhaven-data-session-stats
               quillhaven-data-versioned-constants quillhaven-state-workspaces quillhaven-i18n krev-core spdlog::spdlog)

qh_component_test(quillhaven-ui-stats-stats-tab-tests
  SOURCES tests/ui/stats/stats_tab/stats_tab_test.cpp
  DEPS quillhaven-ui-stats-stats-tab quillhaven-app-clipboard quillhaven-app-main-tabs quillhaven-i18n krev-core
       quillhaven-config-db quillhaven-db-state quillhaven-db-stored-forms qh_imgui)

# A chart in a real window, under a toast, copied as an image through xclip and read back with `xclip -o`.
qh_component_test(quillhaven-ui-stats-stats-tab-gui-tests XVFB
  SOURCES tests/ui/stats/stats_tab/stats_tab_gui_test.cpp
  DEPS quillhaven-ui-stats-stats-tab quillhaven-app-clipboard quillhaven-app-frame quillhaven-app-shell
       quillhaven-state-tab-state
       quillhaven-i18n krev-core qh-test-paths qh_imgui)
