# Model and texture export: ship assembly, meshes and armor, textures and camouflages, the GLB writer.
qh_component(dovuzeruro-export
  SOURCES
    src/export/export_types.cpp
    src/export/ship.cpp
    src/export/ship_rules.cpp
    src/export/turrets.cpp
    src/export/misc_parts.cpp
    src/export/camouflage.cpp
    src/export/camo_schemes.cpp
    src/export/texture.cpp
    src/export/dds.cpp
    src/export/bc_decode.cpp
    src/export/png_codec.cpp
    src/export/deflate_join.cpp
    src/export/export_size.cpp
    src/export/export_size_textures.cpp
    src/export/material_texture.cpp
    src/export/camo_textures.cpp
    src/export/camo_source.cpp
    src/export/bc67.cpp
    src/export/camo_composite.cpp
    src/export/meshes.cpp
    src/export/hull_meshes.cpp
    src/export/gltf_export.cpp
    src/export/glb_primitives.cpp
    src/export/ship_glb.cpp
  DEPS dovuzeruro-models dovuzeruro-data dovuzeruro-game-params dovuzeruro-game-params-ttx dovuzeruro-mesh-export
    krev-core
  PRIVATE_DEPS fmt::fmt spdlog::spdlog PkgConfig::PUGIXML PNG::PNG PkgConfig::LIBDEFLATE ZLIB::ZLIB Threads::Threads nlohmann_json::nlohmann_json)
# The box filter's scale, the float pixel formats, the tiled-land bake, the BC6H and BC7 blocks, the
# camouflage kernels, turret placement and pitch, and the mesh attributes with their bone transform
# follow exact f32 steps.
set_source_files_properties(
  src/export/bc67.cpp
  src/export/camo_composite.cpp
  src/export/texture.cpp
  src/export/dds.cpp
  src/export/material_texture.cpp
  src/export/ship_rules.cpp
  src/export/turrets.cpp
  src/export/misc_parts.cpp
  src/export/meshes.cpp
  PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
# g++ leaves float-to-integer casts out of -fsanitize=undefined (clang, in the fuzz build, checks them):
# the camouflage colours that come from camouflages.xml are cast to bytes here.
if(QH_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_property(SOURCE src/export/camo_textures.cpp APPEND PROPERTY COMPILE_OPTIONS
    -fsanitize=float-cast-overflow -fno-sanitize-recover=float-cast-overflow)
endif()

if(QH_BUILD_TESTS OR QH_BUILD_BENCH)
  # libsquish encodes and decodes the BC1 to BC3 blocks the tests and benchmarks compare with. Its
  # pkg-config file names an empty prefix (/include), so the library is found directly.
  find_path(SQUISH_INCLUDE_DIR squish.h REQUIRED)
  find_library(SQUISH_LIBRARY squish REQUIRED)
endif()

qh_component_test(dovuzeruro-export-tests
  SOURCES
    tests/export/export_types_test.cpp
    tests/export/ship_test.cpp
    tests/export/camouflage_test.cpp
    tests/export/camo_schemes_test.cpp
    tests/export/texture_test.cpp
    tests/export/deflate_join_test.cpp
    tests/export/dds_test.cpp
    tests/export/material_texture_test.cpp
    tests/export/camo_textures_test.cpp
    tests/export/camo_source_test.cpp
    tests/export/bc67_test.cpp
    tests/export/camo_composite_test.cpp
    tests/export/camo_bake_test.cpp
    tests/export/gltf_validator_test.cpp
    tests/export/export_size_test.cpp
    tests/export/export_size_sample_test.cpp
    tests/support/allocation_watch.cpp
    tests/export/gltf_export_test.cpp
    tests/export/ship_glb_test.cpp
    tests/export/installation_glb_test.cpp
    tests/export/sample_ships_test.cpp
    tests/export/sample_ship_meshes_test.cpp
    tests/game_params/python.cpp
    tests/export/meshes_test.cpp
    tests/export/hull_meshes_test.cpp
    tests/export/ship_meshes_test.cpp
  DEPS
    dovuzeruro-export
    dovuzeruro-game-params-ttx
    fmt::fmt
    meshoptimizer::meshoptimizer
    qh-test-gltf-validator
    ${SQUISH_LIBRARY}
    PNG::PNG
    PkgConfig::LIBDEFLATE
    ZLIB::ZLIB
    TinyGLTF::TinyGLTF)
if(TARGET dovuzeruro-export-tests)
  # The assembly's internal rules are tested on their own as well.
  target_include_directories(dovuzeruro-export-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
