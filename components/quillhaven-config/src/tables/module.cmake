qh_component(quillhaven-config-tables
  SOURCES src/tables/small_tables.cpp src/tables/path_text.cpp src/tables/records.cpp
          src/tables/blocking.cpp
  DEPS quillhaven-config-db krev-core
  PRIVATE_DEPS quillhaven-config-settings OpenSSL::Crypto spdlog::spdlog)

qh_component_test(quillhaven-config-tables-tests
  SOURCES tests/tables/small_tables_test.cpp tests/tables/records_test.cpp tests/tables/blocking_test.cpp
  DEPS quillhaven-config-tables spdlog::spdlog)
