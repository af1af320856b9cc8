# The allocator of the release program and the benchmarks. mimalloc and jemalloc (Debian's libmimalloc-dev,
# libjemalloc-dev; install them to try) speed up the loads that build and drop trees of small objects, but
# slow down those that fill large buffers (replay open and inflate, the parameter file's decode), so the
# system allocator stays the default. Sanitizer and fuzz builds always keep it so that ASan sees every block.
set(QH_ALLOCATOR "system" CACHE STRING "Allocator of the program and benchmarks: system, mimalloc or jemalloc")
set_property(CACHE QH_ALLOCATOR PROPERTY STRINGS system mimalloc jemalloc)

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
  message(FATAL_ERROR "QH_ALLOCATOR must be system, mimalloc or jemalloc, not ${QH_ALLOCATOR}")
endif()
message(STATUS "Allocator of the program and benchmarks: ${QH_ALLOCATOR_IN_USE}")

# Links the chosen allocator into an executable ahead of libc, so that it serves every malloc and new
# of the process, those of the shared libraries too.
function(qh_use_allocator target)
  if(QH_ALLOCATOR_LIB)
    target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed ${QH_ALLOCATOR_LIB} -Wl,--pop-state)
  endif()
endfunction()
