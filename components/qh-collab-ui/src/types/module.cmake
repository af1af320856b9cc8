qh_component(qh-collab-ui-types
  SOURCES src/types/annotation_layer.cpp src/types/shapes.cpp
  DEPS qh-collab-protocol-annotation
  PRIVATE_DEPS krev-core quillhaven-i18n)

qh_component_test(qh-collab-ui-types-tests
  SOURCES tests/types/annotation_layer_test.cpp tests/types/shapes_test.cpp
  DEPS qh-collab-ui-types quillhaven-i18n)
