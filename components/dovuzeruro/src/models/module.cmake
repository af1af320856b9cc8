# Game models: model, visual, material and skeleton-extender prototypes, their JSON forms, geometry
# files and vertex formats, the fire nodes of a hull and their saved per-build cache.
qh_component(dovuzeruro-models
  SOURCES
    src/models/skeleton_extender.cpp
    src/models/fire_nodes.cpp
    src/models/fire_nodes_cache.cpp
    src/models/model.cpp
    src/models/visual.cpp
    src/models/material.cpp
    src/models/prototype_json.cpp
    src/models/geometry.cpp
    src/models/vertex_format.cpp
  DEPS dovuzeruro-data krev-core nlohmann_json::nlohmann_json
  PRIVATE_DEPS fmt::fmt spdlog::spdlog meshoptimizer::meshoptimizer)

# Their numbers depend on exact single-precision steps.
set_source_files_properties(
  ${CMAKE_CURRENT_SOURCE_DIR}/src/models/fire_nodes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/models/geometry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/models/vertex_format.cpp
  PROPERTIES COMPILE_OPTIONS -ffp-contract=off)

qh_component_test(dovuzeruro-models-tests
  SOURCES
    tests/models/skeleton_extender_test.cpp
    tests/models/fire_nodes_test.cpp
    tests/models/fire_nodes_cache_test.cpp
    tests/models/model_test.cpp
    tests/models/visual_test.cpp
    tests/models/material_test.cpp
    tests/models/prototype_json_test.cpp
    tests/models/geometry_test.cpp
    tests/models/vertex_format_test.cpp
    tests/game_params/python.cpp
    tests/support/allocation_watch.cpp
  DEPS dovuzeruro-models fmt::fmt meshoptimizer::meshoptimizer)
