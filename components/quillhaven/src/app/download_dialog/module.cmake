# The game-data download dialog: plan requests, its window and its buttons.
qh_component(quillhaven-app-download-dialog
  SOURCES src/app/download_dialog/download_dialog.cpp
  DEPS quillhaven-data-game-data-cache quillhaven-task-workspace-loads quillhaven-state-tab-state
  PRIVATE_DEPS quillhaven-state-workspaces quillhaven-app-repeated-widgets quillhaven-i18n qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-app-download-dialog-tests
  SOURCES tests/app/download_dialog/download_dialog_test.cpp
  DEPS quillhaven-app-download-dialog quillhaven-i18n quillhaven-config-tables qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-app-download-dialog-gui-tests XVFB
  SOURCES tests/app/download_dialog/download_dialog_gui_test.cpp
  DEPS quillhaven-app-download-dialog quillhaven-app-repeated-widgets quillhaven-app-shell quillhaven-i18n qh_imgui)
