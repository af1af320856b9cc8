# The constants source of a game-data dump, on a private single-threaded runtime.
qh_component(krev-data-mgr-constants-fetcher
  SOURCES src/constants/fetcher/fetcher.cpp
  DEPS krev-data-mgr-constants-repo krev-core
  PRIVATE_DEPS krev-data-mgr-constants-lookup quillhaven-config-tables spdlog::spdlog)

qh_component_test(krev-data-mgr-constants-fetcher-tests
  SOURCES tests/constants/fetcher/fetcher_test.cpp tests/constants/fetcher/end_to_end_test.cpp
  DEPS krev-data-mgr-constants-fetcher krev-data-mgr-constants-lookup krev-data-mgr-constants-latest
       krev-data-mgr-constants-repo krev-data-mgr-dump-translations quillhaven-config-tables qh-test-python-server
       krev-core nlohmann_json::nlohmann_json)
