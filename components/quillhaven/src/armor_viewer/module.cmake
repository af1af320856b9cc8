# The armor viewer's display defaults and its plate thickness table; no GUI code.
qh_component(quillhaven-armor-viewer
  SOURCES src/armor_viewer/zone_thickness.cpp
  DEPS krev-core)

qh_component_test(quillhaven-armor-viewer-tests
  SOURCES tests/armor_viewer/zone_thickness_test.cpp
  DEPS quillhaven-armor-viewer)
