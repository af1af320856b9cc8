qh_component(quillhaven-config-index
  SOURCES src/index/sources.cpp src/index/search.cpp src/index/lookups.cpp src/index/unindexable.cpp
  DEPS quillhaven-config-db quillhaven-config-query quillhaven-config-tables krev-core
  PRIVATE_DEPS quillhaven-config-settings nlohmann_json::nlohmann_json spdlog::spdlog)

qh_component_test(quillhaven-config-index-tests
  SOURCES tests/index/sources_test.cpp tests/index/search_test.cpp tests/index/lookups_test.cpp
          tests/index/unindexable_test.cpp tests/index/indexed_search_test.cpp
          tests/index/search_tab_reads_test.cpp
  DEPS quillhaven-config-index spdlog::spdlog)
if(TARGET quillhaven-config-index-tests)
  target_compile_definitions(quillhaven-config-index-tests PRIVATE
    SEARCH_TAB_INDEX_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/tests/index/make_search_tab_index.py")
endif()
