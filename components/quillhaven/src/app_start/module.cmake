# The application object's construction: its order, the proxy and HTTP clients, logging and the start-up
# tasks; and this program's ports for it.
qh_component(quillhaven-app-start
  SOURCES src/app_start/construction.cpp src/app_start/proxy_start.cpp src/app_start/startup_tasks.cpp
  DEPS quillhaven-shell quillhaven-tab-state quillhaven-task quillhaven-network quillhaven-viewmodel-proxy krev-core
  PRIVATE_DEPS quillhaven-frame-windows quillhaven-i18n quillhaven-game-folder quillhaven-game-data-cache
               quillhaven-util quillhaven-ui-channel qh-platform krev-replay-insights-cap-layout
               krev-replay-insights-expected-values quillhaven-viewmodel-player-tracker PkgConfig::CURL
               spdlog::spdlog)

qh_component(quillhaven-app-start-host
  SOURCES src/app_start/host.cpp
  DEPS quillhaven-app-start
  PRIVATE_DEPS quillhaven-app-services quillhaven-boot quillhaven-db-state quillhaven-stored-forms
               quillhaven-game-folder quillhaven-i18n quillhaven-config-paths quillhaven-config-query
               quillhaven-config-tables quillhaven-hardening dovuzeruro-game-params PkgConfig::CURL spdlog::spdlog)

qh_component_test(quillhaven-app-start-tests
  SOURCES tests/app_start/proxy_start_test.cpp tests/app_start/startup_tasks_test.cpp
          tests/app_start/construction_test.cpp
  DEPS quillhaven-app-start quillhaven-app-start-host quillhaven-db-state quillhaven-db quillhaven-stored-forms
       quillhaven-config-db quillhaven-config-tables quillhaven-i18n qh-platform krev-replay-insights-cap-layout
       krev-replay-insights-expected-values SQLite::SQLite3 spdlog::spdlog)

qh_component_test(quillhaven-app-start-gui-tests XVFB
  SOURCES tests/app_start/start_window_gui_test.cpp
  DEPS quillhaven-app-start quillhaven-app-start-host quillhaven-shell quillhaven-main-dock quillhaven-stored-forms
       quillhaven-gui-setup quillhaven-i18n SQLite::SQLite3 PNG::PNG qh_imgui)
