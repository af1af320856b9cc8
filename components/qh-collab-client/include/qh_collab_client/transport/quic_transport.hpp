#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "qh_collab_client/transport/transport.hpp"

namespace qh_collab_client::transport {

// Incoming connections an endpoint holds for accept(), handshakes still running included. Past it a new
// connection takes the place of a running handshake only from a source address that holds more of them than
// the newcomer's would (and only of one that has run QUIC_HANDSHAKE_GRACE); else it is refused with the reason
// QUIC_BUSY_REASON. Failed handshakes beyond it go unreported.
inline constexpr std::size_t QUIC_PENDING_CONNECTIONS = 16;
// From this many pending connections on, an Initial without a Retry token gets a stateless Retry instead of a
// place: a client must show that it receives at its address, so a spoofed Initial holds nothing. A token is
// taken once, for the connection it was made for.
inline constexpr std::size_t QUIC_RETRY_AFTER = 4;
// Pending connections one source address holds at most (a household behind one router joins at once); a
// newer one from it is not answered, and its client's next try gets the place once one is free.
inline constexpr std::size_t QUIC_PENDING_PER_SOURCE = 4;
// A handshake younger than this (a few round trips of a slow path) is never displaced.
inline constexpr std::chrono::milliseconds QUIC_HANDSHAKE_GRACE{1000};
// What a refused joiner is told.
inline constexpr std::string_view QUIC_BUSY_REASON = "the host is busy with other joiners; try again shortly";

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
