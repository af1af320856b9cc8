# The armor viewer tab: preconditions, the ship assets load, the ship list and the panes' per-frame upkeep.
qh_component(quillhaven-armor-viewer-tab
  SOURCES src/armor_viewer/tab/armor_tab.cpp src/armor_viewer/tab/gpu_pane.cpp src/armor_viewer/tab/pane_dock.cpp
          src/armor_viewer/tab/pane_actions.cpp
  DEPS quillhaven-armor-common-ship-loading quillhaven-state-palette quillhaven-state-ui-memory
       quillhaven-armor-viewer-ship-tree
       quillhaven-armor-viewer-viewport-input quillhaven-viewport-3d quillhaven-viewmodel-armor
       quillhaven-armor-viewer-analysis quillhaven-armor-viewer-export-window quillhaven-armor-viewer-legend-window
  PRIVATE_DEPS quillhaven-armor-viewer-pane-scene quillhaven-armor-viewer-armor-lists quillhaven-app-dock quillhaven-replay-aux-windows quillhaven-replay-timeline-view
               quillhaven-replay-aux-windows-gl quillhaven-app-gui-setup quillhaven-ui-inspector-report-texts
               quillhaven-app-shell quillhaven-state-tab-state quillhaven-i18n
               quillhaven-util-threads quillhaven-data-game-data dovuzeruro-game-params qh_imgui)

qh_component_test(quillhaven-armor-viewer-tab-tests
  SOURCES tests/armor_viewer/tab/armor_tab_test.cpp tests/armor_viewer/tab/pane_dock_test.cpp
          tests/armor_viewer/tab/pane_actions_test.cpp
  DEPS quillhaven-armor-viewer-tab quillhaven-armor-viewer-pane-view quillhaven-state-tab-state quillhaven-data-game-data quillhaven-i18n
       dovuzeruro-game-params dovuzeruro-data qh_imgui)

qh_component_test(quillhaven-armor-viewer-tab-gui-tests XVFB
  SOURCES tests/armor_viewer/tab/armor_tab_window_test.cpp
  DEPS quillhaven-armor-viewer-tab quillhaven-ui-inspector-report-texts quillhaven-boot-wiring quillhaven-app-shell quillhaven-app-textures-gl quillhaven-viewport-3d
       quillhaven-data-game-data quillhaven-i18n quillhaven-config-tables quillhaven-config-db qh_imgui krev-core)
