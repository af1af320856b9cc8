qh_component(dovuzeruro-mesh-export
  SOURCES src/mesh_export/mesh_export.cpp
  DEPS dovuzeruro-models)

qh_component_test(dovuzeruro-mesh-export-tests
  SOURCES tests/mesh_export/mesh_export_test.cpp
  DEPS dovuzeruro-mesh-export)
