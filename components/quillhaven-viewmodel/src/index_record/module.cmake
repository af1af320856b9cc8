qh_component(quillhaven-viewmodel-index-record
  SOURCES src/index_record/index_record.cpp)

qh_component_test(quillhaven-viewmodel-index-record-tests
  SOURCES tests/index_record/index_record_test.cpp
  DEPS quillhaven-viewmodel-index-record)
