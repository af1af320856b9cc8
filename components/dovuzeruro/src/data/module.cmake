qh_component(dovuzeruro-data
  SOURCES src/data/path_table.cpp src/data/vfs.cpp
  DEPS krev-core
  PRIVATE_DEPS fmt::fmt ZLIB::ZLIB)

qh_component_test(dovuzeruro-data-tests
  SOURCES tests/data/path_table_test.cpp tests/data/vfs_test.cpp
  DEPS dovuzeruro-data)
