# The download of published builds into the cache: one build, and a batch with one progress count.
qh_component(krev-data-mgr-download-repo-build
  SOURCES src/download_repo/build_download/build.cpp
  DEPS krev-data-mgr-download-repo-client krev-data-mgr-download-objects krev-data-mgr-download-plan
       krev-data-mgr-builds krev-core
  PRIVATE_DEPS krev-data-mgr-cas krev-data-mgr-cache-lock krev-data-mgr-dump-maintenance fmt::fmt spdlog::spdlog)

qh_component_test(krev-data-mgr-download-repo-build-tests
  SOURCES tests/download_repo/build_download/build_test.cpp tests/download_repo/build_download/sample_repository_test.cpp
  DEPS krev-data-mgr-download-repo-build krev-data-mgr-download-repo-validate krev-data-mgr-cas-vfs krev-data-mgr-cas krev-data-mgr-cache-lock
       krev-data-mgr-builds krev-core qh-test-python-server nlohmann_json::nlohmann_json fmt::fmt)
# Downloads, updates, repairs and dumps under injected faults, each followed by a check of the whole store.
qh_component_test(krev-data-mgr-download-faults-tests
  SOURCES tests/download_repo/faults/fault_injection_test.cpp
  DEPS krev-data-mgr-download-repo-build krev-data-mgr-dump-build krev-data-mgr-cas krev-data-mgr-builds
       krev-data-mgr-cache-lock dovuzeruro-data krev-core qh-test-python-server fmt::fmt)

if(TARGET krev-data-mgr-download-repo-build-tests)
  add_dependencies(krev-data-mgr-download-repo-build-tests sample_data)
endif()
