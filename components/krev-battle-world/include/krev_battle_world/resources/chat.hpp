#pragma once
// The battle's game chat.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krev_battle_world/types.hpp"

namespace krev_battle_world {

class ChatChannel {
 public:
  enum class Kind : std::uint8_t { Division, Global, Team, System, Unknown };

  constexpr ChatChannel(Kind kind) : kind_(kind) {}  // NOLINT(google-explicit-constructor)
  static ChatChannel unknown(std::string name) { return ChatChannel(Kind::Unknown, std::move(name)); }
  // "battle_prebattle" Division, "battle_common" Global, "battle_team" Team (exact); any other name,
  // the empty one included, is Unknown carrying it.
  static ChatChannel from_name(std::string_view name);

  Kind kind() const { return kind_; }
  // The carried name of an Unknown channel; empty for the others.
  const std::string& unknown_name() const { return name_; }
  // "Team"; Unknown("name") for an unknown channel.
  std::string debug_string() const;
  friend bool operator==(const ChatChannel&, const ChatChannel&) = default;

 private:
  ChatChannel(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
  Kind kind_{};
  std::string name_{};
};

// One chat line.
struct ChatMessage {
  float clock = 0;
  EntityId entity_id{};       // the entity that received the call
  std::string sender_name{};  // "Unknown" when the sender was not resolved
  std::optional<std::uint32_t> sender_relation{};
  SharedPlayer sender_player{};  // null unless the sender was found among the battle's players
  ChatChannel channel = ChatChannel::Kind::Global;
  std::string text{};
  friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};
using ChatEntry = ChatMessage;

// In arrival order; only appended to.
struct GameChat : std::vector<ChatMessage> {
  using vector::vector;
};
using ChatLog = GameChat;

}  // namespace krev_battle_world
