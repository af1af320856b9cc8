#pragma once
// Walks over a whole replay: the arena state, the decoded-packet loop and its observers.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "dovuzeruro/rpc/constants.hpp"
#include "krev_core/ids.hpp"
#include "krev_replays/analyzer/decoded.hpp"
#include "krev_replays/analyzer/vehicle_props.hpp"
#include "krev_replays/replay_file.hpp"

namespace krev_replays::analyzer {

struct ArenaStateScan {
  krev_core::ArenaId arena_id;
  std::vector<PlayerStateData> players;  // players, then bots
};

// The arena id and players of the first onArenaStateReceived call; nothing when the stream holds none yet
// (a live stream ending inside a packet is read up to that packet).
std::optional<ArenaStateScan> scan_arena_state(std::span<const EntitySpec> specs, const krev_core::GameVersion& version,
                                               const ReplayFile& replay);
std::optional<krev_core::ArenaId> find_arena_id(std::span<const EntitySpec> specs,
                                                const krev_core::GameVersion& version, const ReplayFile& replay);

// Sees every decoded packet of a replay in stream order.
class PacketObserver {
 public:
  virtual ~PacketObserver() = default;
  virtual void on_packet(const DecodedPacket& packet) = 0;
};

// Decodes the whole packet stream, handing each packet to every observer; stops at the first error.
[[nodiscard]] std::expected<void, ParseError> decode_replay_with_visitors(
    std::span<const EntitySpec> specs, const dovuzeruro::rpc::GameConstants& constants,
    const krev_core::GameVersion& version, const ReplayFile& replay, std::span<PacketObserver* const> observers);

// Keeps, per entity id, the vehicle property record of one replay's ships.
class VehicleFactsCollector final : public PacketObserver {
 public:
  VehicleFactsCollector(krev_core::GameVersion version, const dovuzeruro::rpc::GameConstants& constants)
      : version_(version), constants_(&constants) {}
  void on_packet(const DecodedPacket& packet) override;
  const std::map<krev_core::EntityId, VehicleProps>& facts() const { return facts_; }
  std::map<krev_core::EntityId, VehicleProps> take() { return std::move(facts_); }

 private:
  krev_core::GameVersion version_;
  const dovuzeruro::rpc::GameConstants* constants_;
  std::map<krev_core::EntityId, VehicleProps> facts_;
};

inline VehicleFactsCollector collect_vehicle_facts(const krev_core::GameVersion& version,
                                                   const dovuzeruro::rpc::GameConstants& constants) {
  return VehicleFactsCollector(version, constants);
}

}  // namespace krev_replays::analyzer
