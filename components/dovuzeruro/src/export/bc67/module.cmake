# BC6H and BC7 block decoders and the camouflage compositing kernels of the model export; kept apart
# from the export library's own list until they are folded into it.
qh_component(dovuzeruro-export-bc67
  SOURCES
    src/export/bc67.cpp
    src/export/camo_composite.cpp
  PRIVATE_DEPS krev-core Threads::Threads)
# Exact float steps: no fused multiply-add.
set_source_files_properties(src/export/bc67.cpp src/export/camo_composite.cpp PROPERTIES COMPILE_OPTIONS
  -ffp-contract=off)

qh_component_test(dovuzeruro-export-bc67-tests
  SOURCES
    tests/export/bc67_test.cpp
    tests/export/camo_composite_test.cpp
  DEPS dovuzeruro-export-bc67 krev-core)
if(TARGET dovuzeruro-export-bc67-tests)
  target_include_directories(dovuzeruro-export-bc67-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()

qh_fuzz_target(bc67 SOURCES fuzz/bc67_fuzz.cpp DEPS dovuzeruro-export-bc67)
