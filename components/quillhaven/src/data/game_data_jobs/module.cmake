# The background jobs that talk to the game-data repository: plan, download, update check and validation,
# each reporting its end.
qh_component(quillhaven-data-game-data-jobs
  SOURCES src/data/game_data_jobs/game_data_jobs.cpp
  DEPS quillhaven-state-task quillhaven-util-ui-channel quillhaven-data-game-data-cache krev-data-mgr-download-repo-client
       krev-data-mgr-http krev-core
  PRIVATE_DEPS krev-data-mgr-download-plan krev-data-mgr-download-repo-build krev-data-mgr-download-repo-validate
               quillhaven-data-network quillhaven-data-game-data-download
               quillhaven-util-threads spdlog::spdlog)

qh_component_test(quillhaven-data-game-data-jobs-tests
  SOURCES tests/data/game_data_jobs/game_data_jobs_test.cpp
  DEPS quillhaven-data-game-data-jobs krev-data-mgr-cache-lock qh-test-python-server qh-test-paths qh-test-log
       quillhaven-data-game-data quillhaven-task-replay-parser)
