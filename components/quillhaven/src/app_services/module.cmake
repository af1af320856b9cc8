# Wires the game folder, the replay workspaces, the sessions and the rating backfill into the
# application's frame.
qh_component(quillhaven-app-services
  SOURCES src/app_services/app_services.cpp src/app_services/replay_results.cpp src/app_services/battle_view.cpp
          src/app_services/renderer_view_ports.cpp src/app_services/open_replays.cpp
  DEPS quillhaven-shell quillhaven-game-folder quillhaven-workspaces quillhaven-workspace-loads quillhaven-directory-scan
       quillhaven-replay-indexing
       quillhaven-download-dialog quillhaven-result-handlers quillhaven-session-steps quillhaven-session-steps-app quillhaven-app-log
       quillhaven-versioned-constants-wiring quillhaven-asset-bundle quillhaven-collab-client
       quillhaven-collab-client-app quillhaven-renderer-window-app quillhaven-renderer-playback
       quillhaven-tactics-viewport
       quillhaven-search-requests quillhaven-aux-windows quillhaven-settings-tab
  PRIVATE_DEPS quillhaven-replay-listing quillhaven-listing-requests-app quillhaven-replay-tab-app quillhaven-settings-tab-wiring quillhaven-command-palette quillhaven-i18n quillhaven-rating-backfill quillhaven-game-data
               quillhaven-replay-parser krev-core quillhaven-cap-layout-extract quillhaven-replay-outputs
               quillhaven-replay-export quillhaven-sharing quillhaven-config-paths dovuzeruro-game-params dovuzeruro-rpc
               krev-battle-world-report krev-replay-insights-fire-chance quillhaven-renderer-assets quillhaven-renderer-fonts
               quillhaven-results-table quillhaven-results-details quillhaven-renderer-textures quillhaven-gui-setup
               quillhaven-video-export quillhaven-clipboard-handoff quillhaven-clipboard-handoff-gui
               quillhaven-renderer-view quillhaven-renderer-view-painter
               quillhaven-report-texts krev-replay-insights-battle-report krev-replay-insights-build
               qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-app-services-tests
  SOURCES tests/app_services/replay_results_test.cpp tests/app_services/open_replays_test.cpp
          tests/app_services/game_fonts_wiring_test.cpp
          tests/app_services/clipboard_wiring_test.cpp
  DEPS quillhaven-app-services quillhaven-clipboard-handoff quillhaven-shell quillhaven-replay-parser quillhaven-game-data quillhaven-i18n qh_imgui
       krev-core)

qh_component_test(quillhaven-app-services-gui-tests XVFB
  SOURCES tests/app_services/replay_inspector_window_test.cpp tests/app_services/renderer_window_playback_test.cpp
          tests/app_services/battle_header_render_test.cpp tests/app_services/bad_replay_toast_window_test.cpp
  DEPS quillhaven-app-services quillhaven-shell quillhaven-results-table quillhaven-replay-parser quillhaven-game-data
       quillhaven-i18n quillhaven-config-tables quillhaven-config-db quillhaven-renderer-view quillhaven-video-export
       quillhaven-renderer-textures-gl
       qh_imgui krev-core)
