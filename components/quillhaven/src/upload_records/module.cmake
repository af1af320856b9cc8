# Records of the replay uploads: the raw upload's deadline and its first-seen anchor (the skip list lives with
# the settings tables).
qh_component(quillhaven-upload-records
  SOURCES src/upload_records/raw_upload_deadline.cpp src/upload_records/first_seen.cpp
  DEPS krev-core quillhaven-config-db)

qh_component_test(quillhaven-upload-records-tests
  SOURCES tests/upload_records/upload_records_test.cpp
  DEPS quillhaven-upload-records quillhaven-config-tables)
