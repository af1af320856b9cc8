# The replay container, its metadata and the packet stream framing.
qh_component(krev-replays
  SOURCES src/container/parse_error.cpp src/container/replay_meta.cpp src/container/replay_file.cpp
          src/container/packet_parser.cpp src/container/packet_inflate.cpp
  DEPS krev-core dovuzeruro-rpc
  PRIVATE_DEPS fmt::fmt nlohmann_json::nlohmann_json ZLIB::ZLIB PkgConfig::LIBDEFLATE OpenSSL::Crypto)

qh_component_test(krev-replays-tests
  SOURCES tests/container/forge.cpp tests/container/replay_file_test.cpp tests/container/replay_meta_test.cpp
          tests/container/packet_parser_test.cpp
  DEPS krev-replays ZLIB::ZLIB OpenSSL::Crypto)
if(TARGET krev-replays-tests)
  # The metadata test compares the usual reading with the general parser's alone.
  target_include_directories(krev-replays-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
