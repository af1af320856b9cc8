# The networking errors and the personal-rating expected values download.
qh_component(quillhaven-data-network
  SOURCES src/data/network/errors.cpp src/data/network/expected_values_fetch.cpp src/data/network/http_clients.cpp
          src/data/network/release_check.cpp
  DEPS krev-core krev-data-mgr-http krev-data-mgr-constants-repo quillhaven-viewmodel-proxy
  PRIVATE_DEPS quillhaven-util-error quillhaven-viewmodel-proxy quillhaven-i18n krev-replay-insights-expected-values
               PkgConfig::CURL nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-data-network-tests
  SOURCES tests/data/network/errors_test.cpp tests/data/network/expected_values_fetch_test.cpp
          tests/data/network/http_clients_test.cpp tests/data/network/release_check_test.cpp
  DEPS quillhaven-data-network quillhaven-i18n qh-test-python-server qh-test-paths nlohmann_json::nlohmann_json)
qh_fuzz_target(release_record SOURCES fuzz/release_record_fuzz.cpp DEPS quillhaven-data-network)
