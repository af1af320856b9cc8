# The program's version texts, made from the top CMakeLists.txt so that every place that shows or sends one
# reads the same constant.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/src/util/version/version.hpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/quillhaven/util/version/version.hpp @ONLY)
add_library(quillhaven-util-version INTERFACE)
target_include_directories(quillhaven-util-version INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/generated)
