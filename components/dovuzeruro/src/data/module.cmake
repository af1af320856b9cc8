qh_component(dovuzeruro-data
  SOURCES src/data/path_table.cpp src/data/vfs.cpp src/data/mapped_file.cpp src/data/idx.cpp src/data/assets_bin.cpp src/data/game_vfs.cpp
  DEPS krev-core
  PRIVATE_DEPS fmt::fmt ZLIB::ZLIB)

qh_component_test(dovuzeruro-data-tests
  SOURCES tests/data/path_table_test.cpp tests/data/vfs_test.cpp tests/data/idx_test.cpp tests/data/assets_bin_test.cpp tests/data/game_vfs_test.cpp
  DEPS dovuzeruro-data fmt::fmt ZLIB::ZLIB)

# libFuzzer targets for the archive readers; clang only, never run by CTest. Clang before 16 cannot
# compile libstdc++'s std::expected (it lacks conditionally trivial special members).
if(QH_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(WARNING "dovuzeruro-data fuzz targets need clang 16 or later; skipped")
elseif(QH_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(dovuzeruro-data PRIVATE -fsanitize=fuzzer-no-link)
  foreach(reader idx assets_bin)
    add_executable(dovuzeruro-data-fuzz-${reader} fuzz/data/${reader}_fuzz.cpp)
    target_link_libraries(dovuzeruro-data-fuzz-${reader} PRIVATE dovuzeruro-data)
    target_compile_options(dovuzeruro-data-fuzz-${reader} PRIVATE -fsanitize=fuzzer)
    target_link_options(dovuzeruro-data-fuzz-${reader} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()
