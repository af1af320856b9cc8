# Model and texture export: ship assembly, meshes and armor, textures and camouflages, the GLB writer.
qh_component(dovuzeruro-export
  SOURCES
    src/export/export_types.cpp
    src/export/camouflage.cpp
    src/export/camo_schemes.cpp
    src/export/gltf_export.cpp
    src/export/glb_primitives.cpp
  DEPS dovuzeruro-models dovuzeruro-data dovuzeruro-game-params dovuzeruro-game-params-ttx krev-core
  PRIVATE_DEPS fmt::fmt PkgConfig::PUGIXML nlohmann_json::nlohmann_json)

qh_component_test(dovuzeruro-export-tests
  SOURCES
    tests/export/export_types_test.cpp
    tests/export/camouflage_test.cpp
    tests/export/camo_schemes_test.cpp
    tests/export/gltf_validator_test.cpp
    tests/export/gltf_export_test.cpp
  DEPS
    dovuzeruro-export
    fmt::fmt
    qh-test-gltf-validator
    TinyGLTF::TinyGLTF)
