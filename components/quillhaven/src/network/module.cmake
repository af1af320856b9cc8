# The networking errors and the small HTTP client of the self-update and sharing features.
qh_component(quillhaven-network
  SOURCES src/network/errors.cpp src/network/http.cpp
  DEPS krev-core
  PRIVATE_DEPS quillhaven-error PkgConfig::CURL)

qh_component_test(quillhaven-network-tests
  SOURCES tests/network/errors_test.cpp tests/network/http_test.cpp
  DEPS quillhaven-network)
