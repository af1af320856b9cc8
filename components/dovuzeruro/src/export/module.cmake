# Model and texture export: ship assembly, meshes and armor, textures and camouflages, the GLB writer.
qh_component(dovuzeruro-export
  SOURCES
    src/export/export_types.cpp
    src/export/ship_rules.cpp
    src/export/camouflage.cpp
    src/export/camo_schemes.cpp
  DEPS dovuzeruro-models dovuzeruro-data dovuzeruro-game-params krev-core
  PRIVATE_DEPS fmt::fmt PkgConfig::PUGIXML)
# The pitch of a turret is specified in exact 32-bit steps.
set_source_files_properties(src/export/ship_rules.cpp PROPERTIES COMPILE_OPTIONS -ffp-contract=off)

qh_component_test(dovuzeruro-export-tests
  SOURCES
    tests/export/export_types_test.cpp
    tests/export/ship_test.cpp
    tests/export/camouflage_test.cpp
    tests/export/camo_schemes_test.cpp
  DEPS dovuzeruro-export fmt::fmt)
if(TARGET dovuzeruro-export-tests)
  # The assembly's internal rules are tested on their own as well.
  target_include_directories(dovuzeruro-export-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
