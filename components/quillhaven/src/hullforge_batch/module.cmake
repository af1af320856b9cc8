# The batch upload of listed replays to the ship-build statistics site.
qh_component(quillhaven-hullforge-batch
  SOURCES src/hullforge_batch/hullforge_batch.cpp
  DEPS quillhaven-task quillhaven-util quillhaven-upload-records quillhaven-config-settings quillhaven-config-db
       krev-core
  PRIVATE_DEPS quillhaven-config-tables spdlog::spdlog)

qh_component_test(quillhaven-hullforge-batch-tests
  SOURCES tests/hullforge_batch/hullforge_batch_test.cpp
  DEPS quillhaven-hullforge-batch quillhaven-network quillhaven-config-db quillhaven-config-tables)
