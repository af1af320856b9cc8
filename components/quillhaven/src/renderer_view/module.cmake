# The renderer window's map view: canvas geometry, the frame, overlays, panels and input on the map.
qh_component(quillhaven-renderer-view
  SOURCES src/renderer_view/map_geometry.cpp src/renderer_view/map_view.cpp
  DEPS quillhaven-renderer-window)

qh_component_test(quillhaven-renderer-view-tests
  SOURCES tests/renderer_view/map_geometry_test.cpp
  DEPS quillhaven-renderer-view)
