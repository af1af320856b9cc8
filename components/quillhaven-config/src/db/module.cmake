qh_component(quillhaven-config-db
  SOURCES src/db/pool.cpp src/db/migrations.cpp src/db/queries.cpp src/db/database.cpp
  DEPS quillhaven-config-paths krev-core
  PRIVATE_DEPS SQLite::SQLite3 OpenSSL::Crypto nlohmann_json::nlohmann_json spdlog::spdlog fmt::fmt)

qh_component_test(quillhaven-config-db-tests
  SOURCES tests/db/pool_test.cpp tests/db/migrations_test.cpp tests/db/queries_test.cpp
  DEPS quillhaven-config-db spdlog::spdlog SQLite::SQLite3)
