# The player tracker tab: its inner dock with the Historical, Clans and Current Match sub-tabs, the rows,
# menus and team tables they draw, the row animations, and the tracker's refresh from the replay index.
qh_component(quillhaven-ui-player-tracker
  SOURCES src/ui/player_tracker/row_fades.cpp src/ui/player_tracker/rows.cpp src/ui/player_tracker/historical.cpp
          src/ui/player_tracker/player_menu.cpp src/ui/player_tracker/clans.cpp
          src/ui/player_tracker/current_match.cpp src/ui/player_tracker/team_tables.cpp
          src/ui/player_tracker/tab.cpp src/ui/player_tracker/refresh.cpp
  DEPS quillhaven-viewmodel-tracker-views quillhaven-viewmodel-player-tracker quillhaven-viewmodel-match-stats
       quillhaven-state-tab-state quillhaven-state-replay-workspace quillhaven-app-dock quillhaven-app-main-tabs
       quillhaven-config-index quillhaven-config-query quillhaven-config-tables quillhaven-data-game-data qh_imgui
  PRIVATE_DEPS quillhaven-ui-inspector-report-texts quillhaven-i18n krev-core spdlog::spdlog fmt::fmt
               quillhaven-app-clipboard-gui quillhaven-app-ui-text quillhaven-task-indexing
               quillhaven-viewmodel-search-queries quillhaven-viewmodel-formatting quillhaven-app-repeated-widgets
               krev-replay-insights-replay-time krev-replays)

qh_component_test(quillhaven-ui-player-tracker-tests
  SOURCES tests/ui/player_tracker/row_fades_test.cpp tests/ui/player_tracker/rows_test.cpp
          tests/ui/player_tracker/historical_test.cpp tests/ui/player_tracker/player_menu_test.cpp
          tests/ui/player_tracker/clans_test.cpp tests/ui/player_tracker/current_match_test.cpp
          tests/ui/player_tracker/team_tables_test.cpp tests/ui/player_tracker/tab_test.cpp
          tests/ui/player_tracker/refresh_test.cpp
  DEPS quillhaven-ui-player-tracker quillhaven-i18n quillhaven-viewmodel-search-queries quillhaven-config-query
       quillhaven-config-db quillhaven-config-tables krev-core quillhaven-db-state quillhaven-db-stored-forms
       quillhaven-app-menus quillhaven-app-frame-windows qh_imgui spdlog::spdlog)

# The Historical sub-tab, the Clans table and both team blocks of the sample's live battle drawn in a real
# window, kept as PNGs.
qh_component_test(quillhaven-ui-player-tracker-gui-tests XVFB
  SOURCES tests/ui/player_tracker/historical_gui_test.cpp tests/ui/player_tracker/clans_gui_test.cpp
          tests/ui/player_tracker/current_match_gui_test.cpp
  DEPS quillhaven-ui-player-tracker quillhaven-app-shell quillhaven-app-textures-gl quillhaven-state-tab-state
       quillhaven-task-live-match-stats
       quillhaven-data-game-data quillhaven-i18n qh-test-paths qh-test-python-server qh_imgui)
