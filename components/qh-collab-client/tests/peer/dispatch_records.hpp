#pragma once
// A host's dispatch fed from a stream of received messages, for the fuzz target and its regression tests:
// records of [sender u8][length u16 little-endian][message archive]. After each record the catch-up that a
// newcomer would get is encoded, read back and validated.

#include "qh_collab_client/peer/dispatch.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qh_collab_client::dispatch_records {

// The host (user 0) with the peers 1 and 2 and the co-host 3; other senders are not members.
class Host {
 public:
  Host() {
    auto [events, receiver] = make_channel<SessionEvent>();
    events_ = std::move(receiver);
    sender_ = EventSender(std::move(events), nullptr);
    peers_.role = PeerRole::Host;
    for (auto [id, role] : {std::pair{1, PeerRole::Peer}, {2, PeerRole::Peer}, {3, PeerRole::CoHost}}) {
      auto [outbox, queue] = make_channel<SharedBytes>(PEER_OUTBOX_CAPACITY);
      peers_.peers.insert_or_assign(id, PeerEntry{"peer" + std::to_string(id), std::move(outbox),
                                                  static_cast<std::uint64_t>(id), role, {10, 20, 30}, 0});
      outboxes_.push_back(std::move(queue));
    }
  }

  void handle(std::uint64_t from, CollabMessage message) {
    handle_incoming_message(from, std::move(message), peers_, state_, sender_, TimePoint{});
    // What was relayed and told is let go, as the links and the interface would.
    for (auto& outbox : outboxes_) {
      while (outbox.try_recv()) {
      }
    }
    while (events_.try_recv()) {
    }
  }

  // The first catch-up message that would not reach a newcomer whole, as a text; nothing when all would.
  [[nodiscard]] std::optional<std::string> catch_up_fault() {
    std::vector<CollabMessage> messages;
    {
      std::lock_guard lock(state_.lock);
      messages = catch_up_messages(state_, peers_.annotations_locked, peers_.settings_locked, DisplayFlags{});
    }
    for (const CollabMessage& message : messages) {
      const std::string name(proto::message_name(message));
      if (auto valid = proto::validate_message(message); !valid) return name + ": " + valid.error().to_string();
      auto encoded = proto::encode_message(message);
      if (!encoded) return name + " does not encode: " + encoded.error().to_string();
      auto decoded = proto::decode_payload(std::span(*encoded).subspan(4));
      if (!decoded) return name + " does not decode: " + decoded.error().to_string();
      if (auto valid = proto::validate_message(*decoded); !valid) {
        return name + " read back: " + valid.error().to_string();
      }
    }
    return std::nullopt;
  }

  [[nodiscard]] SessionState& state() { return state_; }

 private:
  PeerRegistry peers_;
  SessionState state_;
  Receiver<SessionEvent> events_;
  EventSender sender_;
  std::vector<Receiver<SharedBytes>> outboxes_;
};

// Hands every record whose archive reads as a valid message to the host, as its link would, and asks the
// catch-up after each. The first fault ends the run; a cut record at the end is ignored.
[[nodiscard]] inline std::optional<std::string> run(std::span<const std::uint8_t> data, Host& host) {
  std::size_t at = 0;
  while (data.size() - at >= 3) {
    const std::uint64_t sender = data[at];
    const std::size_t length = data[at + 1] | static_cast<std::size_t>(data[at + 2]) << 8;
    at += 3;
    if (data.size() - at < length) break;
    auto message = proto::unarchive_message(data.subspan(at, length));
    at += length;
    if (!message || !proto::validate_message(*message)) continue;
    // The session task answers these itself; they never reach the dispatch.
    if (message->get_if<proto::Heartbeat>() != nullptr || message->get_if<proto::RequestAssets>() != nullptr) continue;
    host.handle(sender, std::move(*message));
    if (auto fault = host.catch_up_fault()) return fault;
  }
  return std::nullopt;
}

}  // namespace qh_collab_client::dispatch_records
