# Game models: model, visual, material and skeleton-extender prototypes, their JSON forms, the fire
# nodes of a hull and their saved per-build cache.
qh_component(dovuzeruro-models
  SOURCES
    src/models/skeleton_extender.cpp
    src/models/fire_nodes.cpp
    src/models/fire_nodes_cache.cpp
    src/models/model.cpp
    src/models/visual.cpp
    src/models/material.cpp
    src/models/prototype_json.cpp
  DEPS dovuzeruro-data krev-core nlohmann_json::nlohmann_json
  PRIVATE_DEPS fmt::fmt spdlog::spdlog)

qh_component_test(dovuzeruro-models-tests
  SOURCES
    tests/models/skeleton_extender_test.cpp
    tests/models/fire_nodes_test.cpp
    tests/models/fire_nodes_cache_test.cpp
    tests/models/model_test.cpp
    tests/models/visual_test.cpp
    tests/models/material_test.cpp
    tests/models/prototype_json_test.cpp
  DEPS dovuzeruro-models fmt::fmt)
