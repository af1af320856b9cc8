# The Search tab: its query bar, background searches and look-ups over the replay index, and the results
# table with its cells.
qh_component(quillhaven-ui-search-search-tab
  SOURCES src/ui/search/search_tab/search_tab.cpp src/ui/search/search_tab/search_tasks.cpp
          src/ui/search/search_tab/results_table.cpp
  DEPS quillhaven-ui-search-query-bar quillhaven-state-tab-state quillhaven-config-index quillhaven-ui-inspector-listing
       quillhaven-util-ui-channel qh_imgui
  PRIVATE_DEPS quillhaven-app-ui-text quillhaven-ui-inspector-report-texts quillhaven-app-main-tabs
               quillhaven-app-shell quillhaven-app-clipboard-gui quillhaven-data-game-data quillhaven-task-indexing
               quillhaven-viewmodel-query-bar quillhaven-viewmodel-formatting quillhaven-config-tables
               quillhaven-i18n krev-core spdlog::spdlog fmt::fmt)

qh_component_test(quillhaven-ui-search-search-tab-tests
  SOURCES tests/ui/search/search_tab/search_tab_test.cpp tests/ui/search/search_tab/search_tasks_test.cpp
          tests/ui/search/search_tab/results_table_test.cpp
  DEPS quillhaven-ui-search-search-tab quillhaven-config-tables quillhaven-i18n qh_imgui)
