# The content store: objects named by their content hash, links into build folders, the sweep.
qh_component(krev-data-mgr-cas
  SOURCES src/cas/cas.cpp
  DEPS krev-core
  PRIVATE_DEPS OpenSSL::Crypto fmt::fmt spdlog::spdlog)

qh_component_test(krev-data-mgr-cas-tests
  SOURCES tests/cas/cas_test.cpp
  DEPS krev-data-mgr-cas krev-core spdlog::spdlog)
