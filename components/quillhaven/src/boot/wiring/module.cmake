# Wires the game folder, the replay workspaces, the sessions and the rating backfill into the
# application's frame.
qh_component(quillhaven-boot-wiring
  SOURCES src/boot/wiring/app_services.cpp src/boot/wiring/replay_results.cpp src/boot/wiring/battle_view.cpp
          src/boot/wiring/icon_textures.cpp src/boot/wiring/renderer_view_ports.cpp src/boot/wiring/open_replays.cpp src/boot/wiring/session_starter.cpp
          src/boot/wiring/session_requests.cpp src/boot/wiring/session_window.cpp
          src/boot/wiring/realtime_armor.cpp src/boot/wiring/session_stats_records.cpp
          src/boot/wiring/clan_sharing.cpp
  DEPS quillhaven-app-shell quillhaven-task-game-folder quillhaven-state-workspaces quillhaven-task-workspace-loads quillhaven-task-directory-scan
       quillhaven-task-indexing
       quillhaven-app-download-dialog quillhaven-app-task-results quillhaven-replay-session-steps quillhaven-replay-session-steps-app quillhaven-app-log-events
       quillhaven-boot-constants-wiring quillhaven-collab-asset-bundle quillhaven-collab-joined-session
       quillhaven-collab-joined-session-app quillhaven-collab-window-openers quillhaven-ui-inspector-replay-tab quillhaven-replay-playback
       quillhaven-replay-tactics
       quillhaven-ui-search-requests quillhaven-ui-search-search-tab quillhaven-replay-aux-windows quillhaven-ui-settings-tab
       quillhaven-data-game-data-cache qh-collab-client-peer qh-collab-client-transport
  PRIVATE_DEPS quillhaven-data-session-stats quillhaven-state-palette quillhaven-armor-viewer-tab quillhaven-armor-viewer-pane-view quillhaven-armor-viewer-realtime-view dovuzeruro-export quillhaven-data-game-data-jobs quillhaven-task-live-match-stats quillhaven-boot-construction quillhaven-ui-mod-manager-app quillhaven-ui-player-tracker quillhaven-ui-stream-names quillhaven-task-twitch quillhaven-ui-stats-stats-tab quillhaven-ui-file-unpacker-app quillhaven-ui-inspector-listing quillhaven-ui-inspector-listing-requests-app quillhaven-ui-inspector-replay-tab-app quillhaven-ui-settings-tab-wiring quillhaven-ui-update-window-wiring quillhaven-app-command-palette quillhaven-i18n quillhaven-task-rating-backfill quillhaven-data-game-data
               quillhaven-task-replay-parser quillhaven-task-replay-upload quillhaven-integrations-hullforge-batch krev-core quillhaven-task-cap-layout quillhaven-integrations-replay-outputs
               quillhaven-integrations-clan-export quillhaven-integrations-sharing quillhaven-integrations-clan-upload
               quillhaven-viewmodel-replay-export krev-data-mgr-download-plan krev-data-mgr-download-repo-build quillhaven-integrations-discord quillhaven-db-stored-forms quillhaven-config-paths dovuzeruro-game-params dovuzeruro-rpc
               krev-battle-world-report krev-replay-insights-fire-chance krev-data-mgr-dump-build krev-data-mgr-constants-fetcher quillhaven-replay-assets quillhaven-replay-fonts
               quillhaven-ui-inspector-results-table quillhaven-ui-inspector-results-details quillhaven-app-textures quillhaven-app-gui-setup
               quillhaven-replay-video-export quillhaven-app-clipboard quillhaven-app-clipboard-gui
               quillhaven-replay-view quillhaven-replay-view-painter qh-collab-ui-draw-commands qh-collab-ui-interaction
               quillhaven-ui-inspector-report-texts krev-replay-insights-battle-report krev-replay-insights-player-build
               qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-boot-wiring-tests
  SOURCES tests/boot/wiring/replay_results_test.cpp tests/boot/wiring/open_replays_test.cpp
          tests/boot/wiring/game_fonts_wiring_test.cpp
          tests/boot/wiring/clipboard_wiring_test.cpp tests/boot/wiring/game_data_dump_test.cpp
          tests/boot/wiring/networking_program_test.cpp tests/boot/wiring/game_data_download_program_test.cpp
          tests/boot/wiring/collab_session_test.cpp tests/boot/wiring/session_requests_test.cpp
          tests/boot/wiring/renderer_popup_wiring_test.cpp tests/boot/wiring/session_stats_records_test.cpp
          tests/boot/wiring/stream_names_wiring_test.cpp tests/boot/wiring/palette_ship_list_test.cpp
  DEPS quillhaven-boot-wiring quillhaven-state-palette quillhaven-db-state quillhaven-db-stored-forms quillhaven-config-db
       quillhaven-viewmodel-session-stats quillhaven-replay-view quillhaven-boot-construction quillhaven-task-networking quillhaven-app-clipboard quillhaven-app-shell quillhaven-task-replay-parser quillhaven-data-game-data quillhaven-i18n qh_imgui
       krev-core krev-data-mgr-builds krev-data-mgr-cas krev-data-mgr-cache-lock krev-data-mgr-constants-repo krev-data-mgr-http quillhaven-config-tables qh-test-python-server
       quillhaven-task-twitch quillhaven-ui-player-tracker)

qh_component_test(quillhaven-boot-wiring-gui-tests XVFB
  SOURCES tests/boot/wiring/replay_inspector_window_test.cpp tests/boot/wiring/renderer_window_playback_test.cpp
          tests/boot/wiring/battle_header_render_test.cpp tests/boot/wiring/bad_replay_toast_window_test.cpp
          tests/boot/wiring/game_data_download_window_test.cpp
  DEPS quillhaven-boot-wiring quillhaven-app-shell quillhaven-ui-inspector-results-table quillhaven-task-replay-parser quillhaven-data-game-data
       quillhaven-i18n quillhaven-config-tables quillhaven-config-db quillhaven-replay-view quillhaven-replay-video-export
       quillhaven-app-textures-gl quillhaven-data-game-data-cache krev-data-mgr-cache-lock krev-data-mgr-http
       qh-test-python-server
       qh_imgui krev-core)

# Its place in the application object's frame and palette.
qh_component(quillhaven-boot-constants-wiring
  SOURCES src/boot/wiring/constants_wiring.cpp
  DEPS quillhaven-data-versioned-constants quillhaven-app-shell)
