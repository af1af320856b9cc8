#pragma once
// Turns framed replay packets into typed battle events.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "dovuzeruro/rpc/constants.hpp"
#include "krev_core/game_version.hpp"
#include "krev_replays/analyzer/decoded.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/parse_error.hpp"

namespace krev_replays::analyzer {

struct DecoderContext {
  const dovuzeruro::rpc::GameConstants* constants = &dovuzeruro::rpc::GameConstants::builtin();
  krev_core::GameVersion version;
  // Off: a value that cannot be interpreted is kept leniently (an unknown ribbon id gives the unknown ribbon,
  // an unreadable call is passed on as EntityMethod; player states are read only when asked for, and a call
  // whose states do not read says so through its unreadable()). On: such values give Invalid, player states
  // included.
  bool strict = false;
};

namespace detail {

// The named kind of each id a decoder has looked up in the constants: the calls of a battle give the same
// few ids again and again, and a look-up walks the constants' tables and compares names.
template <class Named>
class NamedById {
 public:
  template <class Look>
  Named get(std::uint32_t id, Look look) {
    if (id >= kMaxId) return look(id);
    if (id >= by_id_.size()) by_id_.resize(id + 1);
    auto& slot = by_id_[id];
    if (!slot) slot.emplace(look(id));
    return *slot;
  }

 private:
  static constexpr std::uint32_t kMaxId = 1024;
  std::vector<std::optional<Named>> by_id_;
};

// What a decoder keeps from packet to packet besides the packet.
struct DecoderMemo {
  NamedById<dovuzeruro::rpc::DamageStatWeapon> weapons;
  NamedById<dovuzeruro::rpc::DamageStatCategory> categories;
  NamedById<dovuzeruro::rpc::HitKind> hits;
  NamedById<dovuzeruro::rpc::ShellHitType> shell_hits;
  // The list of the last minimap vision event, for the next one to fill: the events between them replace it.
  std::vector<MinimapVision> vision;
};

}  // namespace detail

// Decodes one packet; never fails.
DecodedPacket decode_packet(const DecoderContext& context, const Packet& packet);
// The same, moving the packet's values into the event instead of copying them.
DecodedPacket decode_packet(const DecoderContext& context, Packet&& packet);

// A replay's packet parser and decoding context together: reads and decodes packet after packet.
class Decoder {
 public:
  // `specs` and `constants` are borrowed and must outlive the decoder.
  Decoder(std::span<const EntitySpec> specs, const dovuzeruro::rpc::GameConstants& constants,
          krev_core::GameVersion version, bool strict = false);

  // The next decoded packet from the front of `cursor`; nothing at the clean end of the stream.
  [[nodiscard]] std::expected<std::optional<DecodedPacket>, ParseError> next(std::span<const std::uint8_t>& cursor);
  // The same into a packet the caller keeps; false at the clean end. The loop form for whole replays.
  [[nodiscard]] std::expected<bool, ParseError> next_into(std::span<const std::uint8_t>& cursor, DecodedPacket& out);

  const DecoderContext& context() const { return context_; }
  PacketParser& parser() { return parser_; }

 private:
  // A method and how call_from_wire reads its calls.
  struct WireMethod {
    const dovuzeruro::rpc::Method* method = nullptr;
    std::uint8_t kind = 0;
  };
  // The method of the method packet at the front of `cursor` when it is of the few whose calls are read from
  // their bytes (decoder.cpp), else null.
  const WireMethod* wire_method(std::span<const std::uint8_t> cursor);
  // Such a call read into `out`; false leaves it to the parser.
  bool call_from_wire(std::span<const std::uint8_t>& cursor, const WireMethod& method, DecodedPacket& out);

  PacketParser parser_;
  DecoderContext context_;
  Packet packet_;  // reused from packet to packet
  detail::DecoderMemo memo_;
  // Methods by address, each with how call_from_wire reads it: a battle's calls are of a few methods.
  std::array<WireMethod, 32> wire_methods_{};
};

}  // namespace krev_replays::analyzer
