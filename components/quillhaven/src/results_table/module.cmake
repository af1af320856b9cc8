# The battle view of an opened replay: the header line, the summary line, the results table with its cell
# lines, and the debug entries that show the battle results as JSON.
qh_component(quillhaven-results-table
  SOURCES src/results_table/cell_lines.cpp src/results_table/player_table.cpp src/results_table/summary_line.cpp
          src/results_table/results_json.cpp src/results_table/battle_view.cpp
  DEPS quillhaven-results-rows quillhaven-replay-parser quillhaven-report-texts quillhaven-inspector-panels
       quillhaven-boot quillhaven-game-data quillhaven-config-settings krev-battle-world-report qh_imgui
       nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-i18n quillhaven-menus quillhaven-replay-label quillhaven-replay-export quillhaven-sharing
       quillhaven-tab-state quillhaven-viewmodel-formatting quillhaven-viewmodel-replay-export krev-replays-analyzer
       krev-core fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-results-table-tests
  SOURCES tests/results_table/cell_lines_test.cpp tests/results_table/player_table_test.cpp
          tests/results_table/summary_line_test.cpp tests/results_table/battle_view_test.cpp
  DEPS quillhaven-results-table quillhaven-replay-parser quillhaven-game-data quillhaven-i18n quillhaven-tab-state
       quillhaven-timeline-thread quillhaven-error krev-battle-world krev-replays dovuzeruro-data
       nlohmann_json::nlohmann_json qh_imgui)

# The battle view of sample battles in a real window, written as PNGs.
qh_component_test(quillhaven-results-table-gui-tests XVFB
  SOURCES tests/results_table/battle_view_gui_test.cpp
  DEPS quillhaven-results-table quillhaven-replay-parser quillhaven-shell quillhaven-aux-windows-gl quillhaven-gui-setup
       quillhaven-game-data quillhaven-i18n quillhaven-tab-state quillhaven-timeline-thread quillhaven-error
       krev-battle-world krev-replays qh_imgui)
