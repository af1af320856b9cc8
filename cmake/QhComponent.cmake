# qh_component(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#   A static library from components/<name>: public headers in include/, sources in src/.
# qh_header_component(<name> [DEPS ...])
#   A header-only library of plain types from components/<name>/include.
# qh_component_test(<name> [XVFB] SOURCES ... [DEPS ...])
#   The component's one GoogleTest binary, registered with CTest.

set(QH_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false overlaps (-Wrestrict) on std::string concatenation at -O3, so that one is off.
  list(APPEND QH_WARNINGS -Wno-restrict)
  # At -O2/-O3 its flow analysis of std::optional, std::variant and std::expected payloads reports
  # "may be used uninitialized" where the payload is always set, so optimised builds keep it a warning.
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    list(APPEND QH_WARNINGS -Wno-error=maybe-uninitialized)
  endif()
endif()

function(qh_warnings target)
  target_compile_options(${target} PRIVATE ${QH_WARNINGS})
  if(QH_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(qh_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} ${QH_LIBRARY_TYPE} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  qh_warnings(${name})
endfunction()

function(qh_header_component name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} INTERFACE ${ARG_DEPS})
endfunction()

function(qh_component_test name)
  if(NOT QH_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "XVFB" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qh-test-paths qh-test-log GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  qh_warnings(${name})
  if(ARG_XVFB)
    # Tests that open a window run as one CTest test under a private Xvfb server.
    add_test(NAME ${name}
      COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-with-xvfb.sh $<TARGET_FILE:${name}>)
    # The GL driver is unloaded before exit and leaves allocations that no suppression can name.
    set_tests_properties(${name} PROPERTIES LABELS "gui;${ARG_LABELS}"
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# qh_modules()
#   For components split into modules (components/<name>/src/<module>/module.cmake): includes each
#   module's file, which defines that module's library and tests with qh_component/qh_component_test.
#   Modules share the component's include/ folder; each sits in its own subfolder of it.
macro(qh_modules)
  file(GLOB_RECURSE _qh_module_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/module.cmake)
  list(SORT _qh_module_files)
  foreach(_qh_module_file ${_qh_module_files})
    include(${_qh_module_file})
  endforeach()
endmacro()
