#pragma once

#include <cstddef>
#include <memory>

#include "qh_collab_client/transport/transport.hpp"

namespace qh_collab_client::transport {

// Incoming connections an endpoint holds for accept(), handshakes still running included. Past it a new
// connection is refused at once, and failed handshakes beyond it go unreported.
inline constexpr std::size_t QUIC_PENDING_CONNECTIONS = 16;

struct QuicOptions {
  // The largest UDP payload an endpoint says it takes (max_udp_payload_size); lowered only to stand for a peer
  // that reads small datagrams.
  std::size_t max_udp_payload_size = 65527;
};

// QUIC (ngtcp2 with GnuTLS, TLS 1.3). The host's certificate is self-signed with its Ed25519 key; a joiner
// accepts it only when that key is the one it was given. Deadlines of the calls follow `clock`; QUIC's own
// timers follow the machine's clock.
[[nodiscard]] std::unique_ptr<CollabTransport> make_quic_transport(std::shared_ptr<Clock> clock = steady_clock(),
                                                                   QuicOptions options = {});

}  // namespace qh_collab_client::transport
