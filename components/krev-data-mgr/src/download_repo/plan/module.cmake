# The plan of a game-data download: what the repository publishes and how much is still to fetch.
qh_component(krev-data-mgr-download-plan
  SOURCES src/download_repo/plan/plan.cpp
  DEPS krev-data-mgr-download-repo-client krev-data-mgr-http krev-core
  PRIVATE_DEPS krev-data-mgr-builds krev-data-mgr-cas)

qh_component_test(krev-data-mgr-download-plan-tests
  SOURCES tests/download_repo/plan/plan_test.cpp
  DEPS krev-data-mgr-download-plan krev-data-mgr-cas krev-data-mgr-http krev-core fmt::fmt)
