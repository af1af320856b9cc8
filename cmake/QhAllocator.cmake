# The allocator of the release program and the benchmarks. mimalloc (Debian's libmimalloc-dev) cuts the
# loads that build and drop trees of small objects by a third (parameter extraction, the parameter cache,
# listings, replay parsing); it only loses where a large buffer is filled afresh each time (the parameter
# file's inflate). jemalloc (libjemalloc-dev, install it to try) gains less. Sanitizer and fuzz builds keep
# the system allocator so that ASan sees every block.
set(QH_ALLOCATOR "mimalloc" CACHE STRING "Allocator of the program and benchmarks: mimalloc, jemalloc or system")
set_property(CACHE QH_ALLOCATOR PROPERTY STRINGS mimalloc jemalloc system)

set(QH_ALLOCATOR_IN_USE ${QH_ALLOCATOR})
if(QH_SANITIZE OR QH_BUILD_FUZZ)
  set(QH_ALLOCATOR_IN_USE system)
endif()

if(QH_ALLOCATOR_IN_USE STREQUAL "mimalloc")
  find_package(mimalloc 2.0 REQUIRED)
  set(QH_ALLOCATOR_LIB mimalloc)
elseif(QH_ALLOCATOR_IN_USE STREQUAL "jemalloc")
  pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)
  set(QH_ALLOCATOR_LIB PkgConfig::JEMALLOC)
elseif(NOT QH_ALLOCATOR_IN_USE STREQUAL "system")
  message(FATAL_ERROR "QH_ALLOCATOR must be mimalloc, jemalloc or system, not ${QH_ALLOCATOR}")
endif()
message(STATUS "Allocator of the program and benchmarks: ${QH_ALLOCATOR_IN_USE}")

# Links the chosen allocator into an executable ahead of libc, so that it serves every malloc and new
# of the process, those of the shared libraries too.
function(qh_use_allocator target)
  if(QH_ALLOCATOR_LIB)
    target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed ${QH_ALLOCATOR_LIB} -Wl,--pop-state)
  endif()
endfunction()
