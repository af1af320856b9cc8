qh_component(quillhaven-config-containment
  SOURCES src/containment/containment.cpp)

qh_component_test(quillhaven-config-containment-tests
  SOURCES tests/containment/containment_test.cpp
  DEPS quillhaven-config-containment krev-core)
