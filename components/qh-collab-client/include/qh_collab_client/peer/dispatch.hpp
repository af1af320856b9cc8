#pragma once
// What a session does with each message it receives after the handshake.

#include "qh_collab_client/peer/session_state.hpp"

namespace qh_collab_client {

// Checks the sender's rights, applies the message to the registry and the shared state, tells the user
// interface and, on the host, relays it to the other members. `from` is the sending peer on the host and the
// host on a joining side; `now` is the session clock's time.
void handle_incoming_message(std::uint64_t from, CollabMessage message, PeerRegistry& peers, SessionState& state,
                             const EventSender& events, TimePoint now);

}  // namespace qh_collab_client
