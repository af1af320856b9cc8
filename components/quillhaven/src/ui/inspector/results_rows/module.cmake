# The results table's player rows: the sort, the column headers, the game-data look-ups of a report and the
# small icon and consumable cells of the build section.
qh_component(quillhaven-ui-inspector-results-rows
  SOURCES src/ui/inspector/results_rows/sorting.cpp src/ui/inspector/results_rows/columns.cpp src/ui/inspector/results_rows/lookups.cpp src/ui/inspector/results_rows/strip_cells.cpp
  DEPS quillhaven-task-report-rows quillhaven-task-replay-parser quillhaven-data-game-data quillhaven-config-settings
       krev-replay-insights-battle-report dovuzeruro-game-params qh_imgui
  PRIVATE_DEPS quillhaven-app-ui-text quillhaven-i18n krev-core fmt::fmt)

qh_component_test(quillhaven-ui-inspector-results-rows-tests
  SOURCES tests/ui/inspector/results_rows/row_model_test.cpp tests/ui/inspector/results_rows/sorting_test.cpp
          tests/ui/inspector/results_rows/columns_test.cpp tests/ui/inspector/results_rows/icon_cache_test.cpp
          tests/ui/inspector/results_rows/strip_cells_test.cpp
  DEPS quillhaven-ui-inspector-results-rows quillhaven-task-replay-parser quillhaven-data-game-data quillhaven-i18n quillhaven-state-tab-state
       quillhaven-task-timeline quillhaven-util-error krev-battle-world krev-replays dovuzeruro-data
       quillhaven-viewmodel-formatting nlohmann_json::nlohmann_json qh_imgui)

# The header row over a sample battle's rows and the build section's cells in a real window.
qh_component_test(quillhaven-ui-inspector-results-rows-gui-tests XVFB
  SOURCES tests/ui/inspector/results_rows/results_rows_gui_test.cpp
  DEPS quillhaven-ui-inspector-results-rows quillhaven-task-replay-parser quillhaven-app-shell quillhaven-data-game-data quillhaven-i18n
       quillhaven-state-tab-state quillhaven-task-timeline quillhaven-util-error krev-battle-world krev-replays qh_imgui)
