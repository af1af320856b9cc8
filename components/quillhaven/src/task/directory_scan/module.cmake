# The threads that fill a replay workspace: the directory scan (walk, then the heads read in parallel)
# and the directory read that lists and indexes the scanned replays.
# The walk and the folder listing alone, without the task layer, so the benchmark links only them.
qh_component(quillhaven-task-directory-walk SOURCES src/task/directory_scan/walk.cpp src/task/directory_scan/listing.cpp
  PRIVATE_DEPS quillhaven-config-tables krev-core spdlog::spdlog)

qh_component(quillhaven-task-directory-scan
  SOURCES src/task/directory_scan/directory_scan.cpp src/task/directory_scan/scan.cpp src/task/directory_scan/ingest.cpp
  DEPS quillhaven-task-directory-walk quillhaven-state-task quillhaven-util-ui-channel quillhaven-config-db quillhaven-config-index
       quillhaven-data-game-data quillhaven-task-replay-parser quillhaven-viewmodel-listing-row krev-replays krev-core
  PRIVATE_DEPS quillhaven-task-index-rows quillhaven-util-threads quillhaven-util-error krev-data-mgr-builds quillhaven-config-paths fmt::fmt
               spdlog::spdlog)

qh_component_test(quillhaven-task-directory-scan-tests
  SOURCES tests/task/directory_scan/directory_scan_test.cpp tests/task/directory_scan/scan_test.cpp
          tests/task/directory_scan/ingest_test.cpp tests/task/directory_scan/listing_test.cpp
  DEPS quillhaven-task-directory-scan quillhaven-task-scan-directory quillhaven-config-tables quillhaven-util-error qh-test-paths qh-test-log)

# The scan-directory task alone: the workspace loads start it, and they sit below the shell that the
# rest of boot starts.
qh_component(quillhaven-task-scan-directory
  SOURCES src/task/directory_scan/scan_directory.cpp
  DEPS quillhaven-state-task quillhaven-util-ui-channel quillhaven-config-db
  PRIVATE_DEPS quillhaven-util-threads)

qh_component_test(quillhaven-task-scan-directory-tests
  SOURCES tests/task/directory_scan/scan_directory_test.cpp
  DEPS quillhaven-task-scan-directory quillhaven-config-tables spdlog::spdlog)

# Fuzz target: the indexed replays a listing of any names, whole or cut short, finds gone.
qh_fuzz_target(gone_replays SOURCES fuzz/gone_replays_fuzz.cpp
  DEPS quillhaven-task-directory-walk quillhaven-config-tables krev-core spdlog::spdlog)
