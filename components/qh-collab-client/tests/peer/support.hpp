#pragma once
// Small builders the peer tests share: a host registry with recording peer queues, and decoding of what
// the session put on them.

#include "qh_collab_client/peer/session_state.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <span>
#include <vector>

namespace qh_collab_client::test {

inline CollabMessage decode(const SharedBytes& frame) {
  auto message = proto::decode_payload(std::span(*frame).subspan(4));
  EXPECT_TRUE(message.has_value());
  return message ? std::move(*message) : CollabMessage{proto::Heartbeat{}};
}

// What a session sent to its events channel, in order, and questions about it.
struct SeenEvents {
  std::vector<SessionEvent> seen;

  template <class E>
  [[nodiscard]] std::vector<E> events() const {
    std::vector<E> out;
    for (const auto& event : seen) {
      if (const auto* e = std::get_if<E>(&event)) out.push_back(*e);
    }
    return out;
  }
  template <class E>
  [[nodiscard]] bool saw() const {
    return !events<E>().empty();
  }
};

// A registry with the given peers; each peer's queue is kept here to look at.
struct Registry {
  std::shared_ptr<PeerRegistry> peers = std::make_shared<PeerRegistry>();
  std::map<std::uint64_t, Receiver<SharedBytes>> outboxes;

  explicit Registry(std::vector<std::pair<std::uint64_t, PeerRole>> members, PeerRole local_role = PeerRole::Host,
                    std::uint64_t me = 0, std::uint64_t host = 0) {
    peers->role = local_role;
    peers->my_user_id = me;
    peers->host_user_id = host;
    for (auto [id, role] : members) add(id, role);
  }
  void add(std::uint64_t id, PeerRole role, std::size_t capacity = PEER_OUTBOX_CAPACITY) {
    auto [sender, receiver] = make_channel<SharedBytes>(capacity);
    peers->peers.insert_or_assign(id,
                                  PeerEntry{"peer" + std::to_string(id), std::move(sender), id, role, {10, 20, 30}, 0});
    outboxes.insert_or_assign(id, std::move(receiver));
  }
  // Every queued frame of one peer, in order.
  std::vector<SharedBytes> taken(std::uint64_t id) {
    std::vector<SharedBytes> out;
    while (auto item = outboxes.at(id).try_recv()) out.push_back(std::move(*item));
    return out;
  }
  std::vector<CollabMessage> messages(std::uint64_t id) {
    std::vector<CollabMessage> out;
    for (const auto& frame : taken(id)) out.push_back(decode(frame));
    return out;
  }
};

inline std::vector<SessionEvent> drain(Receiver<SessionEvent>& events) {
  std::vector<SessionEvent> out;
  while (auto event = events.try_recv()) out.push_back(std::move(*event));
  return out;
}

inline Annotation line(float x) { return proto::annotation::Line{{x, 0.0F}, {x + 1.0F, 1.0F}, {255, 0, 0, 255}, 2.0F}; }

}  // namespace qh_collab_client::test
