# The networking errors and the small HTTP client of the self-update and sharing features.
qh_component(quillhaven-network
  SOURCES src/network/errors.cpp src/network/http.cpp src/network/expected_values_fetch.cpp
  DEPS krev-core
  PRIVATE_DEPS quillhaven-error quillhaven-viewmodel-proxy krev-replay-insights-expected-values PkgConfig::CURL
               fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-network-tests
  SOURCES tests/network/errors_test.cpp tests/network/http_test.cpp tests/network/expected_values_fetch_test.cpp
  DEPS quillhaven-network)
