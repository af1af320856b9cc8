# The validation and the update check of the cached builds against the data repository.
qh_component(krev-data-mgr-download-repo-validate
  SOURCES src/download_repo/validate/validate.cpp
  DEPS krev-data-mgr-download-repo-client krev-data-mgr-builds krev-core
  PRIVATE_DEPS krev-data-mgr-cas krev-data-mgr-dump-maintenance fmt::fmt spdlog::spdlog)

qh_component_test(krev-data-mgr-download-repo-validate-tests
  SOURCES tests/download_repo/validate/validate_test.cpp
  DEPS krev-data-mgr-download-repo-validate krev-data-mgr-download-repo-client krev-data-mgr-cas
       krev-data-mgr-builds krev-core fmt::fmt)
