#include "qh_collab_client/peer/fanout.hpp"

#include "log.hpp"
#include "wire.hpp"

namespace qh_collab_client {
namespace {

// Cursor moves and pings come many a second and the next one replaces the last: they may fill at most half a
// member's queue, so that a flood of them cannot crowd out a UserLeft or an annotation.
constexpr std::size_t LOSSY_QUEUE_ROOM = PEER_OUTBOX_CAPACITY / 2;

bool lossy(const CollabMessage& message) {
  return std::holds_alternative<proto::CursorPosition>(message.value) ||
         std::holds_alternative<proto::Ping>(message.value);
}

void queue_for(const PeerEntry& entry, const SharedBytes& payload, const CollabMessage& message, bool may_lose) {
  // A full or closed queue misses this message. A lost cursor or ping is replaced by the next one; for the
  // rest the member notes what it missed, and its link sends it those parts again.
  if (may_lose) {
    entry.outbox.try_send_within(payload, LOSSY_QUEUE_ROOM);
  } else if (!entry.outbox.try_send(payload)) {
    entry.missed->note(message);
  }
}

}  // namespace

void relay_to_peers(std::uint64_t from, const CollabMessage& message, PeerRegistry& peers) {
  std::lock_guard lock(peers.lock);
  if (peers.role != PeerRole::Host) return;
  const bool may_lose = lossy(message);
  // A member leaves the registry before its UserLeft goes out: a cursor or ping of its relayed later would
  // reach the others as one of nobody. Its edits were applied while it was a member, so they go out too.
  if (may_lose && from != peers.my_user_id && !peers.peers.contains(from)) return;
  auto payload = encode_shared(message);
  if (!payload) {
    peer_log().warn("Failed to serialize relay: {}", payload.error());
    return;
  }
  for (const auto& [id, entry] : peers.peers) {
    if (entry.peer_id != from) queue_for(entry, *payload, message, may_lose);
  }
}

void broadcast_to_peers(PeerRegistry& peers, const CollabMessage& message) {
  auto payload = encode_shared(message);
  if (!payload) {
    peer_log().warn("Failed to serialize broadcast: {}", payload.error());
    return;
  }
  const bool may_lose = lossy(message);
  std::lock_guard lock(peers.lock);
  for (const auto& [id, entry] : peers.peers) queue_for(entry, *payload, message, may_lose);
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
