# The repository's latest constants document, fetched only after a new commit.
qh_component(krev-data-mgr-constants-latest
  SOURCES src/constants/latest/latest.cpp
  DEPS krev-data-mgr-constants-repo krev-core
  PRIVATE_DEPS nlohmann_json::nlohmann_json)

qh_component_test(krev-data-mgr-constants-latest-tests
  SOURCES tests/constants/latest/latest_test.cpp
  DEPS krev-data-mgr-constants-latest krev-data-mgr-constants-repo qh-test-log krev-core)

qh_fuzz_target(constants_commits SOURCES fuzz/constants_commits_fuzz.cpp DEPS krev-data-mgr-constants-latest
  SEEDS repos/constants/commits.json)
