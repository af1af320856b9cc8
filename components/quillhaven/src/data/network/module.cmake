# The networking errors and the small HTTP client of the self-update and sharing features.
qh_component(quillhaven-data-network
  SOURCES src/data/network/errors.cpp src/data/network/http.cpp src/data/network/expected_values_fetch.cpp
  DEPS krev-core
  PRIVATE_DEPS quillhaven-util-error quillhaven-viewmodel-proxy krev-replay-insights-expected-values PkgConfig::CURL
               fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-data-network-tests
  SOURCES tests/data/network/errors_test.cpp tests/data/network/http_test.cpp tests/data/network/expected_values_fetch_test.cpp
  DEPS quillhaven-data-network)
