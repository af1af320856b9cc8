# The row of controls over an armor pane's 3D view (the tab's control strip, the realtime view's toolbar)
# and the refresh of the pane's shots after a roll or ricochet option change.
qh_component(quillhaven-armor-viewer-control-strip
  SOURCES src/armor_viewer/control_strip/control_strip.cpp src/armor_viewer/control_strip/arc_refresh.cpp
  DEPS quillhaven-armor-viewer-hull-menu quillhaven-armor-viewer-tab quillhaven-armor-common-shots qh_imgui
  PRIVATE_DEPS quillhaven-armor-viewer-viewport-input quillhaven-armor-viewer-analysis quillhaven-replay-timeline-view
               quillhaven-viewport-3d quillhaven-i18n)

qh_component_test(quillhaven-armor-viewer-control-strip-tests
  SOURCES tests/armor_viewer/control_strip/control_strip_test.cpp tests/armor_viewer/control_strip/arc_refresh_test.cpp
  DEPS quillhaven-armor-viewer-control-strip quillhaven-i18n qh_imgui)

# The strip in the whole program in a real window, written as PNGs.
qh_component_test(quillhaven-armor-viewer-control-strip-gui-tests XVFB
  SOURCES tests/armor_viewer/control_strip/control_strip_window_test.cpp
  DEPS quillhaven-armor-viewer-tab quillhaven-armor-viewer-pane-view quillhaven-boot-wiring quillhaven-app-shell
       quillhaven-app-textures-gl quillhaven-viewport-3d quillhaven-data-game-data quillhaven-i18n
       quillhaven-config-tables quillhaven-config-db qh_imgui krev-core)
