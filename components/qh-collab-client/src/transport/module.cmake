# The peer transport: the interface sessions use, its QUIC implementation (ngtcp2, GnuTLS, libsodium keys)
# and the in-memory one for tests, with the clock that drives every time limit.
qh_component(qh-collab-client-transport
  SOURCES src/transport/clock.cpp src/transport/addresses.cpp src/transport/keys.cpp src/transport/streams.cpp
          src/transport/memory_transport.cpp src/transport/quic_transport.cpp src/transport/datagram_socket.cpp
          src/transport/certificate.cpp
          src/transport/port_mapping.cpp
  DEPS qh-collab-protocol Threads::Threads
  PRIVATE_DEPS krev-core PkgConfig::NGTCP2 PkgConfig::GNUTLS PkgConfig::SODIUM nlohmann_json::nlohmann_json fmt::fmt
               spdlog::spdlog PkgConfig::CURL PkgConfig::PUGIXML PkgConfig::MINIUPNPC ${NATPMP_LIBRARY})

qh_component_test(qh-collab-client-transport-tests
  SOURCES tests/transport/clock_test.cpp tests/transport/addresses_test.cpp
          tests/transport/memory_transport_test.cpp tests/transport/quic_transport_test.cpp
          tests/transport/datagram_socket_test.cpp
          tests/transport/certificate_test.cpp tests/transport/port_mapping_test.cpp
  DEPS qh-collab-client-transport krev-core PkgConfig::GNUTLS fmt::fmt qh-test-heap-watch qh-test-log
       qh-test-python-server)
if(TARGET qh-collab-client-transport-tests)
  target_include_directories(qh-collab-client-transport-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/transport)
endif()

qh_fuzz_target(collab_host_certificate
  SOURCES fuzz/host_certificate_fuzz.cpp
  DEPS qh-collab-client-transport)

qh_fuzz_target(collab_router_answers
  SOURCES fuzz/router_answers_fuzz.cpp
  DEPS qh-collab-client-transport)
