qh_component(dovuzeruro-data
  SOURCES src/data/path_table.cpp src/data/vfs.cpp src/data/mapped_file.cpp src/data/idx.cpp
  DEPS krev-core
  PRIVATE_DEPS fmt::fmt ZLIB::ZLIB)

qh_component_test(dovuzeruro-data-tests
  SOURCES tests/data/path_table_test.cpp tests/data/vfs_test.cpp tests/data/idx_test.cpp
  DEPS dovuzeruro-data fmt::fmt ZLIB::ZLIB)
