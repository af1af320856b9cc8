# The parallel, hash-checked download of a build's content objects.
qh_component(krev-data-mgr-download-objects
  SOURCES src/download_repo/objects/objects.cpp
  DEPS krev-data-mgr-download-repo-client krev-data-mgr-http krev-data-mgr-builds krev-core
  PRIVATE_DEPS krev-data-mgr-cas OpenSSL::Crypto fmt::fmt spdlog::spdlog)

qh_component_test(krev-data-mgr-download-objects-tests
  SOURCES tests/download_repo/objects/objects_test.cpp
  DEPS krev-data-mgr-download-objects krev-data-mgr-cas krev-data-mgr-builds qh-test-python-server krev-core fmt::fmt
       nlohmann_json::nlohmann_json)
