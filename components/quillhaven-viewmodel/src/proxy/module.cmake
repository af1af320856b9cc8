qh_component(quillhaven-viewmodel-proxy
  SOURCES src/proxy/proxy.cpp
  DEPS qh-platform
  PRIVATE_DEPS krev-core spdlog::spdlog)

qh_component_test(quillhaven-viewmodel-proxy-tests
  SOURCES tests/proxy/proxy_test.cpp
  DEPS quillhaven-viewmodel-proxy)

qh_fuzz_target(proxy_values SOURCES fuzz/proxy_values_fuzz.cpp DEPS quillhaven-viewmodel-proxy)
