# Model and texture export: ship assembly, meshes and armor, textures and camouflages, the GLB writer.
qh_component(dovuzeruro-export
  SOURCES
    src/export/export_types.cpp
    src/export/camouflage.cpp
    src/export/camo_schemes.cpp
    src/export/meshes.cpp
    src/export/hull_meshes.cpp
  DEPS dovuzeruro-models dovuzeruro-data dovuzeruro-game-params dovuzeruro-game-params-ttx krev-core
  PRIVATE_DEPS fmt::fmt PkgConfig::PUGIXML)

qh_component_test(dovuzeruro-export-tests
  SOURCES
    tests/export/export_types_test.cpp
    tests/export/camouflage_test.cpp
    tests/export/camo_schemes_test.cpp
    tests/export/gltf_validator_test.cpp
    tests/export/meshes_test.cpp
    tests/export/hull_meshes_test.cpp
  DEPS
    dovuzeruro-export
    fmt::fmt
    meshoptimizer::meshoptimizer
    qh-test-gltf-validator)

# The bone transform's sums and the attribute conversions must round as written.
set_source_files_properties(src/export/meshes.cpp PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
