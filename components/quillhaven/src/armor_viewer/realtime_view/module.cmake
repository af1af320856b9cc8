# The realtime armor viewer's 3D area: toolbar, viewport, camera, hover, compass and the log's arcs.
qh_component(quillhaven-armor-viewer-realtime-view
  SOURCES src/armor_viewer/realtime_view/realtime_view.cpp
  DEPS quillhaven-replay-realtime-armor-viewer quillhaven-armor-viewer-control-strip quillhaven-armor-viewer-pane-scene
       quillhaven-armor-common-ship-loading quillhaven-viewport-3d qh_imgui
  PRIVATE_DEPS quillhaven-armor-viewer-pane-view quillhaven-armor-viewer-viewport-input quillhaven-armor-viewer-tab
               quillhaven-armor-viewer-display-controls)

qh_component_test(quillhaven-armor-viewer-realtime-view-tests
  SOURCES tests/armor_viewer/realtime_view/realtime_view_test.cpp
  DEPS quillhaven-armor-viewer-realtime-view quillhaven-i18n qh_imgui)

# The viewer opened from a request in the whole program, with a sample ship; writes PNGs.
qh_component_test(quillhaven-armor-viewer-realtime-view-gui-tests XVFB
  SOURCES tests/armor_viewer/realtime_view/realtime_view_window_test.cpp
  DEPS quillhaven-armor-viewer-realtime-view quillhaven-armor-viewer-tab quillhaven-boot-wiring quillhaven-app-shell
       quillhaven-replay-aux-windows quillhaven-app-textures-gl quillhaven-viewport-3d quillhaven-data-game-data
       quillhaven-i18n quillhaven-config-tables quillhaven-config-db qh_imgui krev-core)
