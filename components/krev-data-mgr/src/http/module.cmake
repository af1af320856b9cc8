# The small blocking HTTP client (libcurl) every download and upload of the program goes through, and the
# one retrying GET loop.
qh_component(krev-data-mgr-http
  SOURCES src/http/http.cpp src/http/retry.cpp
  DEPS krev-core
  PRIVATE_DEPS PkgConfig::CURL fmt::fmt spdlog::spdlog)

qh_component_test(krev-data-mgr-http-tests
  SOURCES tests/http/http_test.cpp
  DEPS krev-data-mgr-http qh-test-python-server nlohmann_json::nlohmann_json)
