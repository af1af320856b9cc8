# The shared annotation record alone, for the view models that keep and save annotations without the wire.
qh_header_component(qh-collab-protocol-annotation)

qh_component(qh-collab-protocol
  SOURCES src/protocol/messages.cpp src/protocol/codec.cpp src/protocol/validation.cpp src/protocol/token.cpp
  DEPS qh-collab-protocol-annotation minimap-renderer-canvas krev-core
  PRIVATE_DEPS ZLIB::ZLIB PkgConfig::SODIUM fmt::fmt)

qh_component_test(qh-collab-protocol-tests
  SOURCES tests/protocol/messages_test.cpp tests/protocol/codec_test.cpp tests/protocol/validation_test.cpp
          tests/protocol/token_test.cpp tests/protocol/wire_golden_test.cpp tests/protocol/corpus.cpp
          tests/protocol/decode_bound_test.cpp
  DEPS qh-collab-protocol qh-test-heap-watch ZLIB::ZLIB nlohmann_json::nlohmann_json fmt::fmt)
if(TARGET qh-collab-protocol-tests)
  # The golden test describes messages through the codec's own field lists.
  target_include_directories(qh-collab-protocol-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()

# Message bytes, link streams and join tokens all come from outside.
qh_fuzz_target(collab_message SOURCES fuzz/collab_message_fuzz.cpp DEPS qh-collab-protocol)
qh_fuzz_target(collab_stream SOURCES fuzz/collab_stream_fuzz.cpp DEPS qh-collab-protocol)
qh_fuzz_target(join_token SOURCES fuzz/join_token_fuzz.cpp DEPS qh-collab-protocol)
# What decoding may cost, held against the decoder's own reckoning before conversion.
qh_fuzz_target(collab_decode_bound SOURCES fuzz/collab_decode_bound_fuzz.cpp
  DEPS qh-collab-protocol qh-test-heap-watch)
foreach(target fuzz-collab_decode_bound fuzz-collab_decode_bound-corpus)
  if(TARGET ${target})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  endif()
endforeach()
