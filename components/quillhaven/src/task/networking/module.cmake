# The "networking" thread: its job queue and the constants, expected-values and release-check jobs.
qh_component(quillhaven-task-networking
  SOURCES src/task/networking/networking.cpp
  DEPS quillhaven-data-network quillhaven-data-versioned-constants quillhaven-state-tab-state quillhaven-util-ui-channel
       krev-core krev-data-mgr-constants-repo krev-data-mgr-constants-latest quillhaven-config-settings
  PRIVATE_DEPS krev-data-mgr-constants-lookup quillhaven-util-threads quillhaven-config-paths spdlog::spdlog)

qh_component_test(quillhaven-task-networking-tests
  SOURCES tests/task/networking/networking_test.cpp
  DEPS quillhaven-task-networking quillhaven-data-versioned-constants qh-test-python-server qh-test-paths krev-core
       nlohmann_json::nlohmann_json spdlog::spdlog)
