#pragma once
// Ribbons, damage statistics, deaths and damage entries.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dovuzeruro/rpc/enums.hpp"
#include "dovuzeruro/rpc/ribbon.hpp"
#include "krev_battle_world/types.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world {

// Cap on the ribbon list that "privateVehicleState" grows by slot index.
inline constexpr std::size_t kMaxRibbonSlots = 256;

using dovuzeruro::rpc::Ribbon;
using krev_replays::analyzer::DamageStatEntry;

struct RibbonSlot {
  std::int32_t ribbon_id = 0;  // the game's numeric id
  std::uint64_t count = 0;     // negative inputs are stored as 0
  friend bool operator==(const RibbonSlot&, const RibbonSlot&) = default;
};

struct DamageStatKey {
  dovuzeruro::rpc::DamageStatWeapon weapon = dovuzeruro::rpc::DamageStatWeapon::DEFAULT;
  dovuzeruro::rpc::DamageStatCategory category = dovuzeruro::rpc::DamageStatCategory::ENEMY;
  friend bool operator==(const DamageStatKey&, const DamageStatKey&) = default;
};
struct DamageStatKeyHash {
  std::size_t operator()(const DamageStatKey& key) const noexcept {
    return key.weapon.hash() * 31 + key.category.hash();
  }
};

// The recording player's ribbons and damage statistics.
struct SelfPlayerStats {
  std::vector<RibbonSlot> ribbon_slots{};  // at most kMaxRibbonSlots
  std::unordered_map<Ribbon, std::uint64_t> ribbon_counts{};
  std::unordered_map<DamageStatKey, DamageStatEntry, DamageStatKeyHash> damage_stats{};  // one entry per key
  friend bool operator==(const SelfPlayerStats&, const SelfPlayerStats&) = default;
};
using RecordingPlayerStats = SelfPlayerStats;

struct RibbonEvent {
  std::uint64_t count = 1;  // ribbons gained at once
  float clock = 0;
  Ribbon ribbon = dovuzeruro::rpc::RibbonKind::Plane;
  friend bool operator==(const RibbonEvent&, const RibbonEvent&) = default;
};
using RibbonRecord = RibbonEvent;
struct RibbonLog : std::vector<RibbonEvent> {
  using vector::vector;
};

struct KillRecord {
  dovuzeruro::rpc::DeathReason cause = dovuzeruro::rpc::DeathReason::NONE;  // or the numeric cause as text
  float clock = 0;
  EntityId killer{};
  EntityId victim{};
  friend bool operator==(const KillRecord&, const KillRecord&) = default;
};
// Every ship death in arrival order.
struct KillLog : std::vector<KillRecord> {
  using vector::vector;
};
using VehicleDeaths = KillLog;

struct DeathRecord {
  std::optional<Vector3> position{};   // the victim's world position at death
  std::optional<Vector2> placement{};  // its minimap position at death
  float clock = 0;
  friend bool operator==(const DeathRecord&, const DeathRecord&) = default;
};
// The latest death of each victim.
struct DeathRecords : std::unordered_map<EntityId, DeathRecord> {
  using unordered_map::unordered_map;
};

struct DamageOnShip {
  float damage = 0;
  EntityId entity_id{};  // the entity the damage event was called on
  float clock = 0;
  friend bool operator==(const DamageOnShip&, const DamageOnShip&) = default;
};
using DamageLogEntry = DamageOnShip;
// By the vehicle id each entry names, in arrival order.
struct DamageOnShipLog : std::unordered_map<EntityId, std::vector<DamageOnShip>> {
  using unordered_map::unordered_map;
};
using DamageLog = DamageOnShipLog;

}  // namespace krev_battle_world
