# The threads that fill a replay workspace: the directory scan (walk, then index in parallel) and the
# directory read.
# The walk alone, without the task layer, so the benchmark links only it.
qh_component(quillhaven-directory-walk SOURCES src/directory_scan/walk.cpp)

qh_component(quillhaven-directory-scan
  SOURCES src/directory_scan/directory_scan.cpp
  DEPS quillhaven-directory-walk quillhaven-task quillhaven-ui-channel quillhaven-config-db
  PRIVATE_DEPS quillhaven-util)

qh_component_test(quillhaven-directory-scan-tests
  SOURCES tests/directory_scan/directory_scan_test.cpp
  DEPS quillhaven-directory-scan quillhaven-boot quillhaven-config-tables)
