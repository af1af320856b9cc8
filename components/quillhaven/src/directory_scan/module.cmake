# The threads that fill a replay workspace: the directory scan (walk, then the heads read in parallel)
# and the directory read that lists and indexes the scanned replays.
# The walk and the folder listing alone, without the task layer, so the benchmark links only them.
qh_component(quillhaven-directory-walk SOURCES src/directory_scan/walk.cpp src/directory_scan/listing.cpp)

qh_component(quillhaven-directory-scan
  SOURCES src/directory_scan/directory_scan.cpp src/directory_scan/scan.cpp src/directory_scan/ingest.cpp
  DEPS quillhaven-directory-walk quillhaven-task quillhaven-ui-channel quillhaven-config-db quillhaven-config-index
       quillhaven-game-data quillhaven-replay-parser quillhaven-viewmodel-listing-row krev-replays krev-core
  PRIVATE_DEPS quillhaven-util quillhaven-error spdlog::spdlog)

qh_component_test(quillhaven-directory-scan-tests
  SOURCES tests/directory_scan/directory_scan_test.cpp tests/directory_scan/scan_test.cpp
          tests/directory_scan/ingest_test.cpp
  DEPS quillhaven-directory-scan quillhaven-boot quillhaven-config-tables quillhaven-error qh-test-paths qh-test-log)
