#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "qh_collab_client/transport/transport.hpp"

namespace qh_collab_client::transport {

// Incoming connections an endpoint holds for accept(), handshakes still running included. Past it a new
// connection from a validated address takes the place of the oldest running handshake (one that is not,
// is refused), and failed handshakes beyond it go unreported.
inline constexpr std::size_t QUIC_PENDING_CONNECTIONS = 16;
// From this many pending connections on, an Initial without a Retry token gets a stateless Retry instead of a
// place: a client must show that it receives at its address, so a spoofed Initial holds nothing.
inline constexpr std::size_t QUIC_RETRY_AFTER = 4;

// How an endpoint moves datagrams through its socket. Fastest: trains of same-size datagrams in one system call
// (UDP segmentation offload out, receive offload in) where the kernel has it, else Batched: several datagrams
// per call (sendmmsg, recvmmsg), else OneByOne. An endpoint steps down by itself when the kernel refuses a way;
// choosing a slower one only exercises it.
enum class DatagramIo : std::uint8_t { Fastest, Batched, OneByOne };

struct QuicOptions {
  // The largest UDP payload an endpoint says it takes (max_udp_payload_size); lowered only to stand for a peer
  // that reads small datagrams.
  std::size_t max_udp_payload_size = 65527;
  DatagramIo datagram_io = DatagramIo::Fastest;
  // The address a loopback-only endpoint binds; another one of 127/8 stands for another machine in tests.
  std::array<std::uint8_t, 4> loopback_address{127, 0, 0, 1};
};

// QUIC (ngtcp2 with GnuTLS, TLS 1.3). The host's certificate is self-signed with its Ed25519 key; a joiner
// accepts it only when that key is the one it was given. Deadlines of the calls follow `clock`; QUIC's own
// timers follow the machine's clock.
[[nodiscard]] std::unique_ptr<CollabTransport> make_quic_transport(std::shared_ptr<Clock> clock = steady_clock(),
                                                                   QuicOptions options = {});

}  // namespace qh_collab_client::transport
