# The results table's player rows: the row model, the sort, the column headers, the icon file cache, the
# game-data look-ups of a report and the small icon and consumable cells of the build section.
# The row builder and the icon cache sit in a library of their own below the replay parser: its report session
# builds rows with the one, and each report keeps an instance of the other.
qh_component(quillhaven-results-rows-model
  SOURCES src/results_rows/row_model.cpp src/results_rows/icon_cache.cpp
  DEPS quillhaven-game-data quillhaven-config-settings krev-replay-insights-battle-report
       krev-replay-insights-expected-values krev-battle-world-report dovuzeruro-game-params krev-core
       nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-report-texts-damage quillhaven-viewmodel-breakdown quillhaven-viewmodel-formatting
       krev-replay-insights-fire-chance-analysis fmt::fmt)

qh_component(quillhaven-results-rows
  SOURCES src/results_rows/sorting.cpp src/results_rows/columns.cpp src/results_rows/lookups.cpp src/results_rows/strip_cells.cpp
  DEPS quillhaven-results-rows-model quillhaven-replay-parser quillhaven-game-data quillhaven-config-settings
       krev-replay-insights-battle-report dovuzeruro-game-params qh_imgui
  PRIVATE_DEPS quillhaven-i18n krev-core fmt::fmt)

qh_component_test(quillhaven-results-rows-tests
  SOURCES tests/results_rows/row_model_test.cpp tests/results_rows/sorting_test.cpp
          tests/results_rows/columns_test.cpp tests/results_rows/icon_cache_test.cpp
          tests/results_rows/strip_cells_test.cpp
  DEPS quillhaven-results-rows quillhaven-replay-parser quillhaven-game-data quillhaven-i18n quillhaven-tab-state
       quillhaven-timeline-thread quillhaven-error krev-battle-world krev-replays dovuzeruro-data
       quillhaven-viewmodel-formatting nlohmann_json::nlohmann_json qh_imgui)

# The header row over a sample battle's rows and the build section's cells in a real window.
qh_component_test(quillhaven-results-rows-gui-tests XVFB
  SOURCES tests/results_rows/results_rows_gui_test.cpp
  DEPS quillhaven-results-rows quillhaven-replay-parser quillhaven-shell quillhaven-game-data quillhaven-i18n
       quillhaven-tab-state quillhaven-timeline-thread quillhaven-error krev-battle-world krev-replays qh_imgui)
