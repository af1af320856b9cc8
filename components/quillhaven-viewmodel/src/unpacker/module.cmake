qh_component(quillhaven-viewmodel-unpacker
  SOURCES src/unpacker/glob.cpp src/unpacker/listing.cpp src/unpacker/search.cpp
  DEPS dovuzeruro-data krev-core)

qh_component_test(quillhaven-viewmodel-unpacker-tests
  SOURCES tests/unpacker/glob_test.cpp tests/unpacker/listing_test.cpp tests/unpacker/search_test.cpp
  DEPS quillhaven-viewmodel-unpacker dovuzeruro-data)

qh_fuzz_target(unpacker-text
  SOURCES fuzz/unpacker_text_fuzz.cpp
  DEPS quillhaven-viewmodel-unpacker krev-core)
