# The constants repository: the REST client holder, the raw-file request, the manifest, build documents
# and the builds listing.
qh_component(krev-data-mgr-constants-repo
  SOURCES src/constants/repo/repo.cpp src/constants/repo/http_rest_client.cpp src/constants/repo/manifest.cpp
          src/constants/repo/document.cpp src/constants/repo/listing.cpp
  DEPS krev-data-mgr-http krev-core nlohmann_json::nlohmann_json
  PRIVATE_DEPS spdlog::spdlog)

qh_component_test(krev-data-mgr-constants-repo-tests
  SOURCES tests/constants/repo/repo_test.cpp tests/constants/repo/manifest_test.cpp
          tests/constants/repo/document_test.cpp tests/constants/repo/listing_test.cpp
          tests/constants/repo/server_test.cpp
  DEPS krev-data-mgr-constants-repo krev-data-mgr-http krev-core qh-test-python-server nlohmann_json::nlohmann_json
       spdlog::spdlog)

qh_fuzz_target(constants_manifest SOURCES fuzz/constants_manifest_fuzz.cpp DEPS krev-data-mgr-constants-repo
  SEEDS repos/constants/manifest.json)
qh_fuzz_target(constants_listing SOURCES fuzz/constants_listing_fuzz.cpp DEPS krev-data-mgr-constants-repo)
qh_fuzz_target(constants_document SOURCES fuzz/constants_document_fuzz.cpp DEPS krev-data-mgr-constants-repo
  SEEDS repos/constants/data/versions/*.json)
