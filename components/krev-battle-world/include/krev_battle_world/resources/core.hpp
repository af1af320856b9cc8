#pragma once
// The world's clock, its roster from the metadata, its players and its entity index with presence.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "krev_battle_world/types.hpp"
#include "krev_replays/replay_meta.hpp"

namespace krev_battle_world {

// Seconds of game time: the clock of the latest applied packet under the clock rule.
struct BattleClock {
  float value = 0;
  friend bool operator==(const BattleClock&, const BattleClock&) = default;
};

// One metadata vehicle whose ship the provider knows.
struct ResolvedVehicle {
  std::string name{};  // the player name
  SharedParam ship{};
  std::int64_t player_id = 0;
  std::uint32_t relation = 0;  // 0 the recording player, 1 an ally, 2 an enemy
  friend bool operator==(const ResolvedVehicle&, const ResolvedVehicle&) = default;
};

// In metadata order; unknown ships leave no gap.
struct ResolvedVehicles : std::vector<std::shared_ptr<const ResolvedVehicle>> {
  using vector::vector;
};
using MetadataPlayers = ResolvedVehicles;

// The metadata's vehicle list, unknown ships included.
struct MetaVehicles : std::vector<krev_replays::VehicleInfoMeta> {
  using vector::vector;
};
using MetadataVehicles = MetaVehicles;

// Game entity id to its world entity: one world entity per id for the battle (smoke screens and buff
// zones that leave give their id up).
struct GameEntityIndex : std::unordered_map<EntityId, Entity> {
  using unordered_map::unordered_map;
};
using GameIdMap = GameEntityIndex;

// Ship entity id to its player.
struct BattlePlayers : std::unordered_map<EntityId, SharedPlayer> {
  using unordered_map::unordered_map;
};

struct PresenceInterval {
  float start = 0;
  std::optional<float> end{};  // none while open; only the last interval of a list can be open
  friend bool operator==(const PresenceInterval&, const PresenceInterval&) = default;
};

struct EntityPresence {
  std::unordered_map<EntityId, std::vector<PresenceInterval>> intervals{};  // oldest first
  std::unordered_map<EntityId, float> last_seen{};

  // True when one interval of the entity covers [from, to], an open one ending at the last-seen clock
  // (an open one without a last-seen clock covers nothing). False when to is before from. Clocks compare
  // in the total order of floats.
  bool present_throughout(EntityId id, float from, float to) const;

  friend bool operator==(const EntityPresence&, const EntityPresence&) = default;
};

}  // namespace krev_battle_world
