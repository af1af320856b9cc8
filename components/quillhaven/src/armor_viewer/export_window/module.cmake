# The armor viewer tab's model export window: export requests, the dialog's window and its actions, and the
# hand-off of an export thread's save dialog to the program's picker.
qh_component(quillhaven-armor-viewer-export-window
  SOURCES src/armor_viewer/export_window/export_window.cpp
  DEPS quillhaven-armor-common-model-export quillhaven-armor-viewer-viewport-input quillhaven-viewmodel-armor
       quillhaven-util-ui-channel
  PRIVATE_DEPS quillhaven-state-tab-state quillhaven-i18n
               quillhaven-config-tables qh_imgui)

qh_component_test(quillhaven-armor-viewer-export-window-tests
  SOURCES tests/armor_viewer/export_window/export_window_test.cpp
  DEPS quillhaven-armor-viewer-export-window quillhaven-state-tab-state quillhaven-i18n quillhaven-config-tables
       quillhaven-config-db krev-core qh_imgui)

qh_component_test(quillhaven-armor-viewer-export-window-gui-tests XVFB
  SOURCES tests/armor_viewer/export_window/export_window_window_test.cpp
  DEPS quillhaven-armor-viewer-export-window quillhaven-armor-viewer-pane-view quillhaven-armor-viewer-tab
       quillhaven-boot-wiring quillhaven-app-shell quillhaven-app-file-picker quillhaven-app-textures-gl
       quillhaven-viewport-3d quillhaven-data-game-data quillhaven-i18n quillhaven-config-tables
       quillhaven-config-db quillhaven-armor-viewer-ship-tree quillhaven-ui-inspector-report-texts
       qh-test-gltf-validator qh_imgui krev-core)
