/*
 * Walks a replay's packets, either up to the arena state or to the end. scan_arena_state parses
 * packet by packet and decodes only the one it looks for; find_arena_id keeps just the id from
 * that. decode_replay_with_visitors decodes every packet and passes it to the observers in turn.
 * VehicleFactsCollector builds vehicle facts from the packets given to its on_packet.
 */
#include "krev_replays/analyzer/replay_scan.hpp"

#include <iterator>

#include "krev_core/try.hpp"
#include "krev_replays/analyzer/decoder.hpp"

namespace krev_replays::analyzer {

std::optional<ArenaStateScan> scan_arena_state(std::span<const EntitySpec> specs, const krev_core::GameVersion& version,
                                               const ReplayFile& replay) {
  PacketParser parser(specs, version);
  std::span<const std::uint8_t> cursor(replay.packet_data);
  const DecoderContext context{&dovuzeruro::rpc::GameConstants::builtin(), version, false};
  while (true) {
    auto packet = parser.parse_packet(cursor);
    // A parse error and the end of the data both end as nullopt, so callers can't tell them apart.
    if (!packet || !*packet) return std::nullopt;
    const auto* method = std::get_if<packets::EntityMethod>(&(*packet)->payload);
    if (method == nullptr || method->method != "onArenaStateReceived") continue;
    auto decoded = decode_packet(context, **packet);
    auto* arena = std::get_if<DecodedPayload::ArenaStateReceived>(&decoded.payload.value);
    // The first matching packet decides: if it can't be read, no later one is tried.
    if (arena == nullptr || arena->unreadable() != nullptr) return std::nullopt;
    // The decoded packet is this call's own: its players are moved out, not copied with their dictionaries.
    ArenaStateScan scan{krev_core::ArenaId(arena->arena_id), std::move(arena->players).take()};
    auto bots = std::move(arena->bots).take();
    // Bots follow the players in the same list.
    scan.players.insert(scan.players.end(), std::make_move_iterator(bots.begin()), std::make_move_iterator(bots.end()));
    return scan;
  }
}

std::optional<krev_core::ArenaId> find_arena_id(std::span<const EntitySpec> specs,
                                                const krev_core::GameVersion& version, const ReplayFile& replay) {
  auto scan = scan_arena_state(specs, version, replay);
  if (!scan) return std::nullopt;
  return scan->arena_id;
}

std::expected<void, ParseError> decode_replay_with_visitors(std::span<const EntitySpec> specs,
                                                            const dovuzeruro::rpc::GameConstants& constants,
                                                            const krev_core::GameVersion& version,
                                                            const ReplayFile& replay,
                                                            std::span<PacketObserver* const> observers) {
  Decoder decoder(specs, constants, version);
  std::span<const std::uint8_t> cursor(replay.packet_data);
  // One packet object is refilled on each round, so an observer must copy whatever it needs after
  // on_packet returns.
  DecodedPacket packet;
  while (true) {
    auto next = KREV_TRY(decoder.next_into(cursor, packet));
    if (!next) return {};
    // Pointers are used unchecked and must not be null.
    for (auto* observer : observers) observer->on_packet(packet);
  }
}

void VehicleFactsCollector::on_packet(const DecodedPacket& packet) {
  if (const auto* create = packet.payload.get_if<DecodedPayload::EntityCreate>()) {
    if (create->entity_type == "Vehicle") {
      // A repeated creation replaces the facts, including property changes applied since.
      facts_.insert_or_assign(create->entity_id,
                              VehicleProps::from_properties(create->properties, version_, *constants_));
    }
  } else if (const auto* prop = packet.payload.get_if<DecodedPayload::EntityProperty>()) {
    auto it = facts_.find(prop->entity_id);
    // Changes for an id with no earlier Vehicle creation are ignored, so packets must arrive in
    // replay order.
    if (it != facts_.end()) it->second.apply_property(prop->property, prop->value, version_, *constants_);
  }
}

}  // namespace krev_replays::analyzer
