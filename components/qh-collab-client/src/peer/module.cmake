# The session tasks: shared session state, the host's and the joining side's threads, the dispatch of
# incoming messages and the fan-out to peers.
qh_component(qh-collab-client-peer
  SOURCES src/peer/session_state.cpp src/peer/wire.cpp src/peer/fanout.cpp src/peer/dispatch.cpp
          src/peer/host_commands.cpp src/peer/host_session.cpp src/peer/client_session.cpp src/peer/start.cpp
  DEPS qh-collab-client-transport qh-collab-protocol
  PRIVATE_DEPS krev-core spdlog::spdlog fmt::fmt)

qh_component_test(qh-collab-client-peer-tests
  SOURCES tests/peer/session_state_test.cpp tests/peer/fanout_test.cpp tests/peer/dispatch_test.cpp
          tests/peer/host_commands_test.cpp tests/peer/session_test.cpp tests/peer/wire_test.cpp
          tests/peer/dispatch_records_test.cpp tests/peer/client_session_test.cpp
          tests/peer/reachability_test.cpp
  DEPS qh-collab-client-peer qh-collab-client-transport qh-collab-protocol krev-core qh-test-heap-watch
       qh-test-python-server)
if(QH_BUILD_TESTS)
  target_include_directories(qh-collab-client-peer-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()

# The command-line peer: hosts or joins a session and speaks JSON lines; the loopback test runs three of them.
add_executable(qh-collab-peer tools/qh_collab_peer.cpp)
target_link_libraries(qh-collab-peer PRIVATE qh-collab-client-peer qh-collab-client-transport qh-collab-protocol
                                             nlohmann_json::nlohmann_json)
qh_warnings(qh-collab-peer)
if(QH_BUILD_TESTS)
  add_test(NAME qh-collab-peer-processes
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer/peer_processes_test.py $<TARGET_FILE:qh-collab-peer>)
endif()

# The hostile-peer suite: scripted peers over QUIC attack the real qh-collab-peer, hosting and joining; one
# CTest test per row, so that the slow rows (stuck links wait out the heartbeat limit) run side by side.
if(QH_BUILD_TESTS)
  add_executable(qh-collab-hostile-peer-tests tests/peer/hostile_peers_test.cpp tests/peer/hostile_relay_test.cpp
                                              tests/peer/hostile_admission_test.cpp tests/peer/hostile/processes.cpp
                                              tests/peer/hostile/scripted.cpp tests/peer/hostile/sessions.cpp)
  target_link_libraries(qh-collab-hostile-peer-tests PRIVATE qh-collab-client-peer qh-collab-client-transport
                        qh-collab-protocol nlohmann_json::nlohmann_json ZLIB::ZLIB GTest::gtest GTest::gtest_main)
  target_include_directories(qh-collab-hostile-peer-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                                  ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer)
  qh_warnings(qh-collab-hostile-peer-tests)
  # The rows start the peer tool that is built next to the test program.
  add_dependencies(qh-collab-hostile-peer-tests qh-collab-peer)
  gtest_discover_tests(qh-collab-hostile-peer-tests DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS hostile_peer TIMEOUT 150)
endif()

qh_fuzz_target(collab_dispatch
  SOURCES fuzz/dispatch_fuzz.cpp
  DEPS qh-collab-client-peer qh-collab-protocol)
