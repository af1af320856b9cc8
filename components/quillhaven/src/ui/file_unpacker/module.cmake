# The resource unpacker's jobs: extraction below an output folder and the game-parameter exports.
qh_component(quillhaven-ui-file-unpacker-jobs
  SOURCES src/ui/file_unpacker/unpacker_jobs.cpp
  DEPS dovuzeruro-data dovuzeruro-game-params quillhaven-app-status-area quillhaven-state-tab-state quillhaven-util-threads
       quillhaven-util-ui-channel
  PRIVATE_DEPS dovuzeruro-models quillhaven-i18n krev-core spdlog::spdlog)

qh_fuzz_target(unpacker_export SOURCES fuzz/unpacker_export_fuzz.cpp DEPS quillhaven-ui-file-unpacker-jobs dovuzeruro-game-params
  SEEDS unpacked/content/GameParams.data)

# The unpacker tab's version selector, dock of browser and search panes, and extract bar.
qh_component(quillhaven-ui-file-unpacker
  SOURCES src/ui/file_unpacker/texts.cpp src/ui/file_unpacker/unpacker_ui.cpp
  DEPS quillhaven-ui-file-unpacker-jobs quillhaven-app-main-tabs quillhaven-replay-aux-windows
  PRIVATE_DEPS quillhaven-app-ui-text quillhaven-app-repeated-widgets quillhaven-app-dock quillhaven-ui-inspector-report-texts quillhaven-i18n krev-core
               qh_imgui)

qh_component_test(quillhaven-ui-file-unpacker-tests
  SOURCES tests/ui/file_unpacker/unpacker_jobs_test.cpp tests/ui/file_unpacker/file_unpacker_test.cpp
  DEPS quillhaven-ui-file-unpacker quillhaven-ui-file-unpacker-jobs quillhaven-app-main-tabs quillhaven-i18n
       quillhaven-app-gui-setup dovuzeruro-models krev-core qh_imgui)

qh_component_test(quillhaven-ui-file-unpacker-gui-tests XVFB
  SOURCES tests/ui/file_unpacker/file_unpacker_gui_test.cpp
  DEPS quillhaven-ui-file-unpacker quillhaven-app-shell quillhaven-boot-wiring quillhaven-data-game-data quillhaven-i18n
       quillhaven-util-error
       quillhaven-config-tables quillhaven-config-db quillhaven-app-textures-gl qh_imgui krev-core PNG::PNG)

# The tab's place in the program.
qh_component(quillhaven-ui-file-unpacker-app
  SOURCES src/ui/file_unpacker/install.cpp
  DEPS quillhaven-ui-file-unpacker quillhaven-replay-session-steps
  PRIVATE_DEPS quillhaven-app-shell quillhaven-replay-aux-windows-gl quillhaven-app-gui-setup quillhaven-util-threads
               quillhaven-ui-mod-manager-preview-decode quillhaven-data-game-data)
