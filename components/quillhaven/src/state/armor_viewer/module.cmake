# The armor viewer's display defaults, its plate thickness table and the identity of a plate; no GUI code.
qh_component(quillhaven-state-armor-viewer
  SOURCES src/state/armor_viewer/zone_thickness.cpp
  DEPS krev-core)

qh_component_test(quillhaven-state-armor-viewer-tests
  SOURCES tests/state/armor_viewer/zone_thickness_test.cpp
  DEPS quillhaven-state-armor-viewer)
