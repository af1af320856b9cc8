qh_component(qh-collab-ui-rendering
  SOURCES src/rendering/rendering.cpp src/rendering/overlays.cpp
  DEPS qh-collab-ui-types
  PRIVATE_DEPS qh-collab-protocol-geometry krev-core)

qh_component_test(qh-collab-ui-rendering-tests
  SOURCES tests/rendering/overlays_test.cpp tests/rendering/rendering_test.cpp
  DEPS qh-collab-ui-rendering qh-collab-client-peer)
