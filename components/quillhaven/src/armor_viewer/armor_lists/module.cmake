# The lists of an armor pane's pop-ups: zones, materials and plates with their undo steps, the splash
# boxes, and the marker opacity row.
qh_component(quillhaven-armor-viewer-armor-lists
  SOURCES src/armor_viewer/armor_lists/armor_lists.cpp src/armor_viewer/armor_lists/splash_lists.cpp
          src/armor_viewer/armor_lists/list_widgets.cpp
  DEPS quillhaven-armor-common-armor-viewer-state quillhaven-armor-common-splash quillhaven-state-armor-viewer qh_imgui
  PRIVATE_DEPS dovuzeruro-game-params quillhaven-app-ui-text quillhaven-i18n krev-core fmt::fmt)

qh_component_test(quillhaven-armor-viewer-armor-lists-tests
  SOURCES tests/armor_viewer/armor_lists/armor_lists_test.cpp tests/armor_viewer/armor_lists/splash_lists_test.cpp
  DEPS quillhaven-armor-viewer-armor-lists quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-armor-viewer-armor-lists-gui-tests XVFB
  SOURCES tests/armor_viewer/armor_lists/armor_lists_window_test.cpp
  DEPS quillhaven-armor-viewer-armor-lists quillhaven-armor-viewer-pane-view quillhaven-armor-viewer-tab
       quillhaven-boot-wiring quillhaven-app-shell quillhaven-app-textures-gl quillhaven-viewport-3d
       quillhaven-data-game-data quillhaven-i18n quillhaven-config-tables quillhaven-config-db
       quillhaven-ui-inspector-report-texts qh_imgui krev-core)
