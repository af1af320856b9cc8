qh_component(dovuzeruro-data
  SOURCES src/data/path_table.cpp src/data/vfs.cpp src/data/idx.cpp src/data/assets_bin.cpp src/data/game_vfs.cpp
          src/data/game_data_error.cpp src/data/parser_utils.cpp
  DEPS krev-core dovuzeruro-pickle
  PRIVATE_DEPS fmt::fmt ZLIB::ZLIB PkgConfig::LIBDEFLATE)

qh_component_test(dovuzeruro-data-tests
  SOURCES tests/data/path_table_test.cpp tests/data/vfs_test.cpp tests/data/idx_test.cpp tests/data/assets_bin_test.cpp tests/data/game_vfs_test.cpp
          tests/data/parser_utils_test.cpp
  DEPS dovuzeruro-data fmt::fmt ZLIB::ZLIB)
