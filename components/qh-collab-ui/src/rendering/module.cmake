qh_component(qh-collab-ui-rendering
  SOURCES src/rendering/rendering.cpp src/rendering/overlays.cpp
  DEPS qh-collab-ui-types
  PRIVATE_DEPS qh-collab-protocol-geometry)
