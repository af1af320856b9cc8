# The Search tab: its query bar, background searches and look-ups over the replay index, and the results
# table with its cells.
qh_component(quillhaven-ui-search-search-tab
  SOURCES src/ui/search/search_tab/search_tab.cpp src/ui/search/search_tab/search_tasks.cpp
          src/ui/search/search_tab/results_table.cpp
  DEPS quillhaven-ui-search-query-bar quillhaven-state-tab-state quillhaven-config-index qh_imgui
  PRIVATE_DEPS quillhaven-ui-inspector-report-texts quillhaven-ui-search-requests quillhaven-i18n krev-core
               spdlog::spdlog fmt::fmt)

qh_component_test(quillhaven-ui-search-search-tab-tests
  SOURCES tests/ui/search/search_tab/search_tab_test.cpp tests/ui/search/search_tab/search_tasks_test.cpp
          tests/ui/search/search_tab/results_table_test.cpp
  DEPS quillhaven-ui-search-search-tab quillhaven-i18n qh_imgui)
