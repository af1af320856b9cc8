# The game-data download dialog: plan requests, its window and its buttons.
qh_component(quillhaven-download-dialog
  SOURCES src/download_dialog/download_dialog.cpp
  DEPS quillhaven-game-data-cache quillhaven-workspace-loads quillhaven-tab-state
  PRIVATE_DEPS quillhaven-workspaces quillhaven-shell-routines quillhaven-i18n qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-download-dialog-tests
  SOURCES tests/download_dialog/download_dialog_test.cpp
  DEPS quillhaven-download-dialog quillhaven-i18n quillhaven-config-tables qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-download-dialog-gui-tests XVFB
  SOURCES tests/download_dialog/download_dialog_gui_test.cpp
  DEPS quillhaven-download-dialog quillhaven-shell-routines quillhaven-shell quillhaven-i18n qh_imgui)
