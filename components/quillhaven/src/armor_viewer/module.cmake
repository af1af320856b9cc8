# The ship tree of the armor viewer tab: its nations, classes and ships, and the GUI tree view that shows it.
qh_component(quillhaven-armor-viewer-ship-tree
  SOURCES src/armor_viewer/ship_tree.cpp
  DEPS quillhaven-state-ui-memory
  PRIVATE_DEPS quillhaven-ui-inspector-report-texts qh_imgui)

qh_component_test(quillhaven-armor-viewer-ship-tree-tests
  SOURCES tests/armor_viewer/ship_tree_test.cpp
  DEPS quillhaven-armor-viewer-ship-tree quillhaven-state-ui-memory qh_imgui)

qh_component_test(quillhaven-armor-viewer-ship-tree-gui-tests XVFB
  SOURCES tests/armor_viewer/ship_tree_gui_test.cpp
  DEPS quillhaven-armor-viewer-ship-tree quillhaven-state-ui-memory quillhaven-app-shell qh_imgui)
