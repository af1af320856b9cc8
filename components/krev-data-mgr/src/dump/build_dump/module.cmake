# The dump of an installed game build into the game-data cache.
qh_component(krev-data-mgr-dump-build
  SOURCES src/dump/build_dump/build_dump.cpp
  DEPS krev-data-mgr-cache-lock krev-data-mgr-dump-derived krev-core dovuzeruro-data nlohmann_json::nlohmann_json
  PRIVATE_DEPS krev-data-mgr-builds krev-data-mgr-cas krev-data-mgr-dump-maintenance krev-data-mgr-dump-translations
               fmt::fmt spdlog::spdlog)

qh_component_test(krev-data-mgr-dump-build-tests
  SOURCES tests/dump/build_dump/build_dump_test.cpp
  DEPS krev-data-mgr-dump-build krev-data-mgr-builds krev-data-mgr-cas krev-data-mgr-cas-vfs krev-data-mgr-cache-lock
       dovuzeruro-data krev-core fmt::fmt spdlog::spdlog)
