qh_component(quillhaven-viewmodel-search-queries
  SOURCES src/search_queries/fixed_queries.cpp
  DEPS quillhaven-config-query)

qh_component_test(quillhaven-viewmodel-search-queries-tests
  SOURCES tests/search_queries/fixed_queries_test.cpp
  DEPS quillhaven-viewmodel-search-queries)
