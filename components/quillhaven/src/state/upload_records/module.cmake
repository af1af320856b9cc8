# Records of the replay uploads: the raw upload's deadline and its first-seen anchor (the skip list lives with
# the settings tables).
qh_component(quillhaven-state-upload-records
  SOURCES src/state/upload_records/raw_upload_deadline.cpp src/state/upload_records/first_seen.cpp
  DEPS krev-core quillhaven-config-db)

qh_component_test(quillhaven-state-upload-records-tests
  SOURCES tests/state/upload_records/upload_records_test.cpp
  DEPS quillhaven-state-upload-records quillhaven-config-tables)
