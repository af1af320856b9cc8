# The ship tree of the armor viewer tab: its nations, classes and ships, and the GUI tree view that shows it.
qh_component(quillhaven-armor-viewer-ship-tree
  SOURCES src/armor_viewer/ship_tree.cpp
  DEPS quillhaven-state-ui-memory quillhaven-state-palette
  PRIVATE_DEPS quillhaven-ui-inspector-report-texts qh_imgui)

qh_component_test(quillhaven-armor-viewer-ship-tree-tests
  SOURCES tests/armor_viewer/ship_tree_test.cpp
  DEPS quillhaven-armor-viewer-ship-tree quillhaven-state-ui-memory qh_imgui)

qh_component_test(quillhaven-armor-viewer-ship-tree-gui-tests XVFB
  SOURCES tests/armor_viewer/ship_tree_gui_test.cpp
  DEPS quillhaven-armor-viewer-ship-tree quillhaven-state-ui-memory quillhaven-app-shell qh_imgui)

# A pane's 3D scene (armor, plate edges, gaps, waterline, camera rings, ship centre) and its highlight meshes,
# built on the CPU and put into the pane's viewport.
qh_component(quillhaven-armor-viewer-scene
  SOURCES src/armor_viewer/armor_scene.cpp src/armor_viewer/highlight.cpp
  DEPS quillhaven-viewport-3d quillhaven-state-armor-viewer dovuzeruro-export dovuzeruro-game-params
  PRIVATE_DEPS krev-core fmt::fmt)

qh_component_test(quillhaven-armor-viewer-scene-tests
  SOURCES tests/armor_viewer/armor_scene_test.cpp tests/armor_viewer/highlight_test.cpp
  DEPS quillhaven-armor-viewer-scene quillhaven-viewport-3d)

qh_component_test(quillhaven-armor-viewer-scene-gpu-tests XVFB
  SOURCES tests/armor_viewer/armor_scene_gpu_test.cpp tests/armor_viewer/highlight_gpu_test.cpp
  DEPS quillhaven-armor-viewer-scene quillhaven-viewport-3d quillhaven-app-shell dovuzeruro-export dovuzeruro-data
    dovuzeruro-game-params qh_imgui OpenGL::GL)

# The scene and highlights of one armor pane, from its loaded ship and display options, with the overlays of
# its shots and splash tests.
qh_component(quillhaven-armor-viewer-pane-scene
  SOURCES src/armor_viewer/pane_scene.cpp src/armor_viewer/trajectory_overlay.cpp
  DEPS quillhaven-armor-viewer-scene quillhaven-armor-common-armor-viewer-state quillhaven-armor-common-splash)

qh_component_test(quillhaven-armor-viewer-pane-scene-tests
  SOURCES tests/armor_viewer/trajectory_overlay_test.cpp
  DEPS quillhaven-armor-viewer-pane-scene)

qh_component_test(quillhaven-armor-viewer-overlays-gui-tests XVFB
  SOURCES tests/armor_viewer/overlays_window_test.cpp
  DEPS quillhaven-armor-viewer-pane-scene quillhaven-armor-viewer-pane-view quillhaven-armor-viewer-tab
       quillhaven-boot-wiring quillhaven-app-shell quillhaven-app-textures-gl quillhaven-viewport-3d
       quillhaven-data-game-data quillhaven-i18n quillhaven-config-tables quillhaven-config-db qh_imgui krev-core)

qh_component_test(quillhaven-armor-viewer-pane-scene-gpu-tests XVFB
  SOURCES tests/armor_viewer/pane_scene_gpu_test.cpp
  DEPS quillhaven-armor-viewer-pane-scene quillhaven-app-shell qh_imgui OpenGL::GL)

# The pointer on a pane's ship: ring and plate hover, plate clicks with undo, the plate menu, the roll slider.
qh_component(quillhaven-armor-viewer-viewport-input
  SOURCES src/armor_viewer/viewport_input.cpp
  DEPS quillhaven-armor-viewer-pane-scene quillhaven-armor-viewer-armor-lists qh_imgui
  PRIVATE_DEPS quillhaven-app-ui-text quillhaven-i18n fmt::fmt)

qh_component_test(quillhaven-armor-viewer-viewport-input-tests
  SOURCES tests/armor_viewer/viewport_input_test.cpp
  DEPS quillhaven-armor-viewer-viewport-input qh_imgui)

# The Hull drop-down of a pane's control strip: hull parts, upgrade, components, camouflage, level of detail.
qh_component(quillhaven-armor-viewer-hull-menu
  SOURCES src/armor_viewer/hull_menu.cpp
  DEPS quillhaven-armor-common-armor-viewer-state quillhaven-armor-viewer-tab qh_imgui
  PRIVATE_DEPS quillhaven-app-ui-text quillhaven-i18n krev-core)

qh_component_test(quillhaven-armor-viewer-hull-menu-tests
  SOURCES tests/armor_viewer/hull_menu_test.cpp
  DEPS quillhaven-armor-viewer-hull-menu qh_imgui)

# The GPU side of the armor panes and one frame of one pane, put into the tab's ports.
qh_component(quillhaven-armor-viewer-pane-view
  SOURCES src/armor_viewer/pane_view.cpp
  DEPS quillhaven-armor-viewer-viewport-input quillhaven-armor-viewer-hull-menu quillhaven-armor-viewer-tab
       quillhaven-armor-viewer-analysis quillhaven-armor-viewer-analysis-window quillhaven-armor-viewer-control-strip
       quillhaven-armor-common-ship-loading quillhaven-viewport-3d qh_imgui
  PRIVATE_DEPS quillhaven-armor-viewer-pane-scene quillhaven-armor-viewer-armor-lists quillhaven-armor-viewer-display-controls
               quillhaven-armor-viewer-export-dialog quillhaven-app-shell quillhaven-viewmodel-orbit-camera
               quillhaven-state-tab-state quillhaven-i18n krev-core)

qh_component_test(quillhaven-armor-viewer-pane-view-tests
  SOURCES tests/armor_viewer/pane_view_test.cpp
  DEPS quillhaven-armor-viewer-pane-view quillhaven-armor-viewer-tab quillhaven-armor-viewer-display-controls
       quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-armor-viewer-pane-view-gui-tests XVFB
  SOURCES tests/armor_viewer/pane_view_window_test.cpp
  DEPS quillhaven-armor-viewer-pane-view quillhaven-armor-viewer-tab quillhaven-boot-wiring quillhaven-app-shell
       quillhaven-app-textures-gl quillhaven-viewport-3d quillhaven-data-game-data quillhaven-i18n
       quillhaven-config-tables quillhaven-config-db qh_imgui krev-core)
