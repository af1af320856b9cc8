# The sections that open under a player of an opened replay's results table (ship build, achievements and
# ribbons, damage events, fire chance, damage per other player) and the player's build menu.
qh_component(quillhaven-results-details
  SOURCES src/results_details/widgets.cpp src/results_details/ship_build_section.cpp
          src/results_details/performance_section.cpp src/results_details/fire_chance_section.cpp
          src/results_details/build_menu.cpp src/results_details/detail_sections.cpp
  DEPS quillhaven-results-rows quillhaven-replay-parser krev-replay-insights-battle-report qh_imgui
  PRIVATE_DEPS quillhaven-report-texts quillhaven-menus quillhaven-i18n quillhaven-viewmodel-fire-chance
       quillhaven-viewmodel-match-stats krev-replay-insights-build krev-replay-insights-fire-chance-analysis
       krev-replays krev-core fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-results-details-tests
  SOURCES tests/results_details/sections_test.cpp tests/results_details/menu_test.cpp
          tests/results_details/detail_sections_test.cpp
  DEPS quillhaven-results-details quillhaven-results-rows quillhaven-replay-parser quillhaven-game-data
       quillhaven-i18n quillhaven-tab-state quillhaven-timeline-thread quillhaven-error krev-battle-world krev-replays
       krev-replay-insights-fire-chance-analysis dovuzeruro-data nlohmann_json::nlohmann_json qh_imgui)

# The expanded sections of a sample player in a real window.
qh_component_test(quillhaven-results-details-gui-tests XVFB
  SOURCES tests/results_details/results_details_gui_test.cpp
  DEPS quillhaven-results-details quillhaven-results-rows quillhaven-replay-parser quillhaven-shell quillhaven-aux-windows-gl quillhaven-gui-setup
       quillhaven-game-data quillhaven-i18n quillhaven-tab-state quillhaven-timeline-thread quillhaven-error
       krev-battle-world krev-replays krev-replay-insights-fire-chance-analysis qh_imgui)
