# A pane's Hull pop-up rows and its display options: hull parts, upgrade, modules, level of detail, the
# display toggles, camera rings and hull lighting.
qh_component(quillhaven-armor-viewer-display-controls
  SOURCES src/armor_viewer/display_controls/hull_rows.cpp src/armor_viewer/display_controls/display_options.cpp
  DEPS quillhaven-armor-viewer-hull-menu quillhaven-armor-viewer-tab quillhaven-armor-common-armor-viewer-state
       qh_imgui
  PRIVATE_DEPS quillhaven-armor-common-ship-loading quillhaven-app-ui-text quillhaven-i18n dovuzeruro-export)

qh_component_test(quillhaven-armor-viewer-display-controls-tests
  SOURCES tests/armor_viewer/display_controls/hull_rows_test.cpp
          tests/armor_viewer/display_controls/display_options_test.cpp
  DEPS quillhaven-armor-viewer-display-controls quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-armor-viewer-display-controls-gui-tests XVFB
  SOURCES tests/armor_viewer/display_controls/display_controls_window_test.cpp
  DEPS quillhaven-armor-viewer-display-controls quillhaven-armor-viewer-pane-view quillhaven-armor-viewer-tab
       quillhaven-boot-wiring quillhaven-app-shell quillhaven-app-textures-gl quillhaven-viewport-3d
       quillhaven-data-game-data quillhaven-i18n quillhaven-config-tables quillhaven-config-db qh_imgui krev-core)
