# qh_fuzz_target(<name> SOURCES ... DEPS ... [SEEDS <glob> ...])
#   A libFuzzer entry point (LLVMFuzzerTestOneInput) in SOURCES, with its corpus in fuzz/corpus/<name>/
#   of the calling component: seeds and every input that once found a fault.
#   A fuzz build (QH_BUILD_FUZZ) makes the fuzzer fuzz-<name>; SEEDS are globs below the sample
#   installation, or absolute ones for files of the system, that scripts/fuzz.sh adds to the corpus. A test build links the same entry point
#   into fuzz-<name>-corpus, a GoogleTest that runs it once on every corpus file, so the findings stay
#   regression tests without a second toolchain.
function(qh_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;SEEDS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  if(QH_BUILD_FUZZ)
    add_executable(fuzz-${name} ${ARG_SOURCES})
    # Sources include the component's fuzz/ and tests/ helpers by their path in the component.
    target_include_directories(fuzz-${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(fuzz-${name} PRIVATE ${ARG_DEPS})
    target_compile_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
    qh_warnings(fuzz-${name})
    string(JOIN " " seeds ${ARG_SEEDS})
    set_property(GLOBAL APPEND_STRING PROPERTY QH_FUZZ_MANIFEST
      "${name}\t$<TARGET_FILE:fuzz-${name}>\t${corpus}\t${seeds}\n")
  elseif(QH_BUILD_TESTS)
    add_executable(fuzz-${name}-corpus ${ARG_SOURCES})
    target_include_directories(fuzz-${name}-corpus PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(fuzz-${name}-corpus PRIVATE ${ARG_DEPS} qh-fuzz-corpus)
    qh_warnings(fuzz-${name}-corpus)
    add_test(NAME fuzz_corpus.${name} COMMAND fuzz-${name}-corpus ${corpus})
    set_tests_properties(fuzz_corpus.${name} PROPERTIES LABELS fuzz_corpus)
  endif()
endfunction()

# qh_fuzz_manifest()
#   Writes <build>/fuzz-targets.tsv (name, executable, corpus folder, seed globs) for scripts/fuzz.sh.
function(qh_fuzz_manifest)
  if(QH_BUILD_FUZZ)
    get_property(manifest GLOBAL PROPERTY QH_FUZZ_MANIFEST)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.tsv CONTENT "${manifest}")
  endif()
endfunction()
