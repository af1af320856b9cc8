# The armor viewer's display defaults and its plate thickness table; no GUI code.
qh_component(quillhaven-armor-viewer
  SOURCES src/armor_viewer/zone_thickness.cpp
  DEPS krev-core)

qh_component_test(quillhaven-armor-viewer-tests
  SOURCES tests/armor_viewer/zone_thickness_test.cpp
  DEPS quillhaven-armor-viewer)

# The ship tree of the armor viewer tab: its nations, classes and ships, and the GUI tree view that shows it.
qh_component(quillhaven-armor-viewer-ship-tree
  SOURCES src/armor_viewer/ship_tree.cpp
  DEPS quillhaven-ui-memory
  PRIVATE_DEPS quillhaven-report-texts qh_imgui)

qh_component_test(quillhaven-armor-viewer-ship-tree-tests
  SOURCES tests/armor_viewer/ship_tree_test.cpp
  DEPS quillhaven-armor-viewer-ship-tree quillhaven-ui-memory qh_imgui)

qh_component_test(quillhaven-armor-viewer-ship-tree-gui-tests XVFB
  SOURCES tests/armor_viewer/ship_tree_gui_test.cpp
  DEPS quillhaven-armor-viewer-ship-tree quillhaven-ui-memory quillhaven-shell qh_imgui)
