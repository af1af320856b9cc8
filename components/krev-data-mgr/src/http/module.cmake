# The small blocking HTTP client (libcurl) every download and upload of the program goes through.
qh_component(krev-data-mgr-http
  SOURCES src/http/http.cpp
  PRIVATE_DEPS PkgConfig::CURL)

qh_component_test(krev-data-mgr-http-tests
  SOURCES tests/http/http_test.cpp
  DEPS krev-data-mgr-http qh-test-python-server nlohmann_json::nlohmann_json)
