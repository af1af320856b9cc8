# The battle view of an opened replay: the header line, the summary line, the results table with its cell
# lines, and the debug entries that show the battle results as JSON.
qh_component(quillhaven-ui-inspector-results-table
  SOURCES src/ui/inspector/results_table/cell_lines.cpp src/ui/inspector/results_table/player_table.cpp src/ui/inspector/results_table/summary_line.cpp
          src/ui/inspector/results_table/results_json.cpp src/ui/inspector/results_table/battle_view.cpp
  DEPS quillhaven-ui-inspector-results-rows quillhaven-task-replay-parser quillhaven-ui-inspector-report-texts quillhaven-ui-inspector-panels
       quillhaven-state-discord-status quillhaven-data-game-data quillhaven-config-settings krev-battle-world-report qh_imgui
       nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-app-ui-text quillhaven-i18n quillhaven-app-menus quillhaven-app-repeated-widgets quillhaven-replay-label quillhaven-integrations-clan-export quillhaven-integrations-discord
       quillhaven-state-tab-state quillhaven-viewmodel-formatting quillhaven-viewmodel-replay-export krev-replays-analyzer
       krev-core fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-ui-inspector-results-table-tests
  SOURCES tests/ui/inspector/results_table/cell_lines_test.cpp tests/ui/inspector/results_table/player_table_test.cpp
          tests/ui/inspector/results_table/summary_line_test.cpp tests/ui/inspector/results_table/battle_view_test.cpp
  DEPS quillhaven-ui-inspector-results-table quillhaven-task-replay-parser quillhaven-data-game-data quillhaven-i18n quillhaven-state-tab-state
       quillhaven-task-timeline quillhaven-util-error krev-battle-world krev-replays dovuzeruro-data
       nlohmann_json::nlohmann_json qh_imgui)

# The battle view of sample battles in a real window, written as PNGs.
qh_component_test(quillhaven-ui-inspector-results-table-gui-tests XVFB
  SOURCES tests/ui/inspector/results_table/battle_view_gui_test.cpp tests/ui/inspector/results_table/rating_labels_gui_test.cpp
  DEPS quillhaven-ui-inspector-results-table quillhaven-task-replay-parser quillhaven-app-shell quillhaven-replay-aux-windows-gl quillhaven-app-gui-setup
       quillhaven-data-game-data quillhaven-i18n quillhaven-state-tab-state quillhaven-task-timeline quillhaven-util-error
       krev-battle-world krev-replays qh_imgui)
