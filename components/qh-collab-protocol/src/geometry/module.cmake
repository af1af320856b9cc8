qh_component(qh-collab-protocol-geometry
  SOURCES src/geometry/geometry.cpp
  DEPS qh-collab-protocol-annotation)

qh_component_test(qh-collab-protocol-geometry-tests
  SOURCES tests/geometry/geometry_test.cpp
  DEPS qh-collab-protocol-geometry)
