qh_component(dovuzeruro-rpc
  SOURCES src/rpc/arg_value.cpp src/rpc/enums.cpp src/rpc/ribbon.cpp src/rpc/error.cpp src/rpc/file_source.cpp
          src/rpc/xml_reader.cpp src/rpc/entity_defs.cpp src/rpc/constants.cpp src/rpc/ship_config.cpp
          src/rpc/consumable_tables.cpp
  DEPS krev-core dovuzeruro-data
  PRIVATE_DEPS PkgConfig::PUGIXML nlohmann_json::nlohmann_json spdlog::spdlog fmt::fmt)

qh_component_test(dovuzeruro-rpc-tests
  SOURCES tests/rpc/enums_test.cpp tests/rpc/arg_value_test.cpp tests/rpc/entity_defs_test.cpp
          tests/rpc/property_map_test.cpp
          tests/rpc/constants_test.cpp tests/rpc/ship_config_test.cpp
          tests/rpc/vfs_loading_test.cpp tests/rpc/consumable_tables_test.cpp
  DEPS dovuzeruro-rpc)
