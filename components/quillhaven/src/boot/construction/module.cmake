# The application object's construction: its order, the proxy and HTTP clients, logging and the start-up
# tasks; and this program's ports for it.
qh_component(quillhaven-boot-construction
  SOURCES src/boot/construction/construction.cpp src/boot/construction/proxy_start.cpp src/boot/construction/startup_tasks.cpp
  DEPS quillhaven-app-shell quillhaven-state-tab-state quillhaven-state-task quillhaven-data-network quillhaven-viewmodel-proxy krev-core
       krev-data-mgr-cache-lock
  PRIVATE_DEPS quillhaven-armor-common-armor-viewer-state quillhaven-data-session-stats quillhaven-task-networking quillhaven-data-versioned-constants krev-data-mgr-dump-maintenance quillhaven-app-frame-windows quillhaven-i18n quillhaven-task-game-folder quillhaven-task-twitch quillhaven-data-game-data-cache
               quillhaven-util-threads quillhaven-util-ui-channel qh-platform krev-replay-insights-cap-layout
               krev-replay-insights-expected-values krev-replays quillhaven-viewmodel-player-tracker PkgConfig::CURL
               spdlog::spdlog)

qh_component(quillhaven-boot-construction-host
  SOURCES src/boot/construction/host.cpp
  DEPS quillhaven-boot-construction
  PRIVATE_DEPS quillhaven-boot-wiring quillhaven-boot-startup quillhaven-db-state quillhaven-db-stored-forms
               quillhaven-task-game-folder quillhaven-i18n quillhaven-config-paths quillhaven-config-query
               quillhaven-config-tables quillhaven-hardening dovuzeruro-game-params PkgConfig::CURL spdlog::spdlog)

qh_component_test(quillhaven-boot-construction-tests
  SOURCES tests/boot/construction/proxy_start_test.cpp tests/boot/construction/startup_tasks_test.cpp
          tests/boot/construction/construction_test.cpp
  DEPS quillhaven-boot-construction quillhaven-data-versioned-constants quillhaven-boot-construction-host quillhaven-db-state quillhaven-db quillhaven-db-stored-forms
       quillhaven-config-db quillhaven-config-tables quillhaven-i18n qh-platform krev-replay-insights-cap-layout
       krev-replay-insights-expected-values quillhaven-task-twitch quillhaven-task-index-rows quillhaven-config-index krev-data-mgr-builds
       krev-data-mgr-cas SQLite::SQLite3 spdlog::spdlog)

qh_component_test(quillhaven-boot-construction-gui-tests XVFB
  SOURCES tests/boot/construction/start_window_gui_test.cpp
  DEPS quillhaven-boot-construction quillhaven-boot-construction-host quillhaven-app-shell quillhaven-app-main-dock quillhaven-db-stored-forms
       quillhaven-app-gui-setup quillhaven-i18n SQLite::SQLite3 PNG::PNG qh_imgui)
