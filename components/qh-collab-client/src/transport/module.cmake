# The peer transport: the interface sessions use, its QUIC implementation (ngtcp2, GnuTLS, libsodium keys)
# and the in-memory one for tests, with the clock that drives every time limit.
qh_component(qh-collab-client-transport
  SOURCES src/transport/clock.cpp src/transport/addresses.cpp src/transport/keys.cpp
          src/transport/memory_transport.cpp
  DEPS Threads::Threads
  PRIVATE_DEPS PkgConfig::SODIUM nlohmann_json::nlohmann_json fmt::fmt)
