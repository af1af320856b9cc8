qh_component(quillhaven-config-query
  SOURCES src/query/ast.cpp src/query/text.cpp src/query/vocabulary.cpp
          src/query/parse.cpp src/query/render.cpp src/query/sql.cpp
  DEPS krev-core)

qh_component_test(quillhaven-config-query-tests
  SOURCES tests/query/parse_test.cpp tests/query/render_test.cpp tests/query/sql_test.cpp
          tests/query/vocabulary_test.cpp
  DEPS quillhaven-config-query SQLite::SQLite3)
