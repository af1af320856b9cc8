# The batch upload of listed replays to the ship-build statistics site.
qh_component(quillhaven-integrations-hullforge-batch
  SOURCES src/integrations/hullforge_batch/hullforge_batch.cpp src/integrations/hullforge_batch/program_ports.cpp
  DEPS quillhaven-state-task quillhaven-util-threads quillhaven-state-upload-records quillhaven-config-settings quillhaven-config-db
       quillhaven-state-tab-state quillhaven-data-game-data krev-core
  PRIVATE_DEPS quillhaven-config-tables quillhaven-task-replay-upload quillhaven-task-replay-parser quillhaven-task-indexing
               quillhaven-data-game-data spdlog::spdlog)

qh_component_test(quillhaven-integrations-hullforge-batch-tests
  SOURCES tests/integrations/hullforge_batch/hullforge_batch_test.cpp
  DEPS quillhaven-integrations-hullforge-batch quillhaven-data-network quillhaven-config-db quillhaven-config-tables)
