#pragma once
// Sending one message to many members: it is encoded once and every peer's queue gets the same bytes.

#include "qh_collab_client/peer/session_state.hpp"

#include <memory>
#include <optional>

namespace qh_collab_client {

// Passes a received message on to every peer but its sender; only the host relays.
void relay_to_peers(std::uint64_t from, const CollabMessage& message, PeerRegistry& peers);
// Sends a message of the host's own to every registered peer.
void broadcast_to_peers(PeerRegistry& peers, const CollabMessage& message);
// The encoded Frame message of one rendered frame; none when it cannot be encoded.
[[nodiscard]] std::optional<SharedBytes> encode_frame_message(const FrameItem& item);

}  // namespace qh_collab_client
