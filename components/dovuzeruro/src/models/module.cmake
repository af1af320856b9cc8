# Game models: skeleton extenders, the fire nodes of a hull and their saved per-build cache.
qh_component(dovuzeruro-models
  SOURCES src/models/skeleton_extender.cpp src/models/fire_nodes.cpp src/models/fire_nodes_cache.cpp
  DEPS dovuzeruro-data krev-core
  PRIVATE_DEPS fmt::fmt nlohmann_json::nlohmann_json spdlog::spdlog)

qh_component_test(dovuzeruro-models-tests
  SOURCES tests/models/skeleton_extender_test.cpp tests/models/fire_nodes_test.cpp tests/models/fire_nodes_cache_test.cpp
  DEPS dovuzeruro-models fmt::fmt)
