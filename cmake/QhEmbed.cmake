# qh_embed_files(<target> SYMBOL <name> FILES ...)
#   Compiles the files into <target> as `extern const krev_core::EmbeddedFile <name>[]` with
#   `extern const std::size_t <name>_count`, in the order given. Rebuilt when a file changes.
function(qh_embed_files target)
  cmake_parse_arguments(ARG "" "SYMBOL" "FILES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${ARG_SYMBOL}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DSYMBOL=${ARG_SYMBOL} "-DFILES=${ARG_FILES}"
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${ARG_FILES} ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
