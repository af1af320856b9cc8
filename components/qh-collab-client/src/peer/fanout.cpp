#include "qh_collab_client/peer/fanout.hpp"

#include "log.hpp"
#include "wire.hpp"

namespace qh_collab_client {

void relay_to_peers(std::uint64_t from, const CollabMessage& message, PeerRegistry& peers) {
  std::lock_guard lock(peers.lock);
  if (peers.role != PeerRole::Host) return;
  // A member leaves the registry before its UserLeft goes out: what it sent that is relayed later would reach
  // the others after they were told it left, as a cursor or ping of nobody.
  if (from != peers.my_user_id && !peers.peers.contains(from)) return;
  auto payload = encode_shared(message);
  if (!payload) {
    peer_log().warn("Failed to serialize relay: {}", payload.error());
    return;
  }
  for (const auto& [id, entry] : peers.peers) {
    // A full or closed queue misses this message; nothing is retried.
    if (entry.peer_id != from) entry.outbox.try_send(*payload);
  }
}

void broadcast_to_peers(PeerRegistry& peers, const CollabMessage& message) {
  auto payload = encode_shared(message);
  if (!payload) {
    peer_log().warn("Failed to serialize broadcast: {}", payload.error());
    return;
  }
  std::lock_guard lock(peers.lock);
  for (const auto& [id, entry] : peers.peers) entry.outbox.try_send(*payload);
}

std::optional<SharedBytes> encode_frame_message(const FrameItem& item) {
  auto payload = encode_shared(CollabMessage{proto::Frame{.replay_id = item.replay_id,
                                                          .clock = item.clock,
                                                          .frame_index = item.frame_index,
                                                          .total_frames = item.total_frames,
                                                          .game_duration = item.game_duration,
                                                          .commands = item.commands}});
  if (!payload) return std::nullopt;
  return *payload;
}

}  // namespace qh_collab_client
