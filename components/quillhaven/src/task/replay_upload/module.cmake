# The upload of one parsed replay to the ship-build site as the data-sharing mode allows.
qh_component(quillhaven-task-replay-upload
  SOURCES src/task/replay_upload/replay_upload.cpp
  DEPS quillhaven-state-tab-state quillhaven-task-indexing quillhaven-data-game-data quillhaven-config-settings quillhaven-config-db
       quillhaven-viewmodel-build-site krev-core
  PRIVATE_DEPS quillhaven-task-replay-parser quillhaven-state-upload-records krev-battle-world-report krev-replays
               spdlog::spdlog)

qh_component_test(quillhaven-task-replay-upload-tests
  SOURCES tests/task/replay_upload/replay_upload_test.cpp
  DEPS quillhaven-task-replay-upload quillhaven-boot-construction qh-test-python-server krev-core
       nlohmann_json::nlohmann_json)
