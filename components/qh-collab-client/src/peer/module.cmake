# The session tasks: shared session state, the host's and the joining side's threads, the dispatch of
# incoming messages and the fan-out to peers.
qh_component(qh-collab-client-peer
  SOURCES src/peer/session_state.cpp src/peer/wire.cpp src/peer/fanout.cpp src/peer/dispatch.cpp
          src/peer/host_commands.cpp src/peer/host_session.cpp src/peer/client_session.cpp src/peer/start.cpp
  DEPS qh-collab-client-transport qh-collab-protocol
  PRIVATE_DEPS krev-core spdlog::spdlog fmt::fmt)

qh_component_test(qh-collab-client-peer-tests
  SOURCES tests/peer/session_state_test.cpp tests/peer/fanout_test.cpp tests/peer/dispatch_test.cpp
          tests/peer/host_commands_test.cpp tests/peer/session_test.cpp tests/peer/client_session_test.cpp
          tests/peer/heap_watch.cpp
  DEPS qh-collab-client-peer qh-collab-client-transport qh-collab-protocol krev-core)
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
