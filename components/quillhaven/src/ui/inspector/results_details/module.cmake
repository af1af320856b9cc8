# The sections that open under a player of an opened replay's results table (ship build, achievements and
# ribbons, damage events, fire chance, damage per other player) and the player's build menu.
qh_component(quillhaven-ui-inspector-results-details
  SOURCES src/ui/inspector/results_details/widgets.cpp src/ui/inspector/results_details/ship_build_section.cpp
          src/ui/inspector/results_details/performance_section.cpp src/ui/inspector/results_details/fire_chance_section.cpp
          src/ui/inspector/results_details/build_menu.cpp src/ui/inspector/results_details/detail_sections.cpp
  DEPS quillhaven-ui-inspector-results-rows quillhaven-task-replay-parser krev-replay-insights-battle-report
       quillhaven-viewmodel-match-stats qh_imgui
  PRIVATE_DEPS quillhaven-ui-inspector-report-texts quillhaven-app-menus quillhaven-i18n quillhaven-viewmodel-fire-chance
       krev-replay-insights-player-build krev-replay-insights-fire-chance-analysis
       krev-replays krev-core fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-ui-inspector-results-details-tests
  SOURCES tests/ui/inspector/results_details/sections_test.cpp tests/ui/inspector/results_details/menu_test.cpp
          tests/ui/inspector/results_details/detail_sections_test.cpp
  DEPS quillhaven-ui-inspector-results-details quillhaven-ui-inspector-results-rows quillhaven-task-replay-parser quillhaven-data-game-data
       quillhaven-i18n quillhaven-state-tab-state quillhaven-task-timeline quillhaven-util-error krev-battle-world krev-replays
       krev-replay-insights-fire-chance-analysis dovuzeruro-data nlohmann_json::nlohmann_json qh_imgui)

# The expanded sections of a sample player in a real window.
qh_component_test(quillhaven-ui-inspector-results-details-gui-tests XVFB
  SOURCES tests/ui/inspector/results_details/results_details_gui_test.cpp
  DEPS quillhaven-ui-inspector-results-details quillhaven-ui-inspector-results-rows quillhaven-task-replay-parser quillhaven-app-shell quillhaven-replay-aux-windows-gl quillhaven-app-gui-setup
       quillhaven-data-game-data quillhaven-i18n quillhaven-state-tab-state quillhaven-task-timeline quillhaven-util-error
       krev-battle-world krev-replays krev-replay-insights-fire-chance-analysis qh_imgui)
