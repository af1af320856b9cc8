# The data repository client: the tip of the repository's main branch and single files of it, with the
# retrying GET every download goes through.
qh_component(krev-data-mgr-download-repo-client
  SOURCES src/download_repo/client/client.cpp
  DEPS krev-data-mgr-http krev-data-mgr-builds krev-core
  PRIVATE_DEPS fmt::fmt spdlog::spdlog nlohmann_json::nlohmann_json)

qh_component_test(krev-data-mgr-download-repo-client-tests
  SOURCES tests/download_repo/client/client_test.cpp
  DEPS krev-data-mgr-download-repo-client krev-data-mgr-http qh-test-python-server krev-core fmt::fmt
       nlohmann_json::nlohmann_json spdlog::spdlog)

qh_fuzz_target(repository_tip SOURCES fuzz/repository_tip_fuzz.cpp DEPS krev-data-mgr-download-repo-client)
