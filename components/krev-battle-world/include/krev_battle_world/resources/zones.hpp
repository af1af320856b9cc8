#pragma once
// Capture points, team scores, missions, weather and buff zones.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "krev_battle_world/types.hpp"

namespace krev_battle_world {

// Caps on lists whose growth an index from the replay drives; updates beyond them are dropped with a warning.
inline constexpr std::size_t kMaxCapturePoints = 64;
inline constexpr std::size_t kMaxTeams = 16;
inline constexpr std::size_t kMaxWeatherZones = 4096;

struct TeamScore {
  std::uint64_t team_id = 0;  // the slot number
  std::int64_t score = 0;
  friend bool operator==(const TeamScore&, const TeamScore&) = default;
};
// Slot i holds team i; at most kMaxTeams.
struct TeamScores : std::vector<TeamScore> {
  using vector::vector;
};

struct MissionSettings {
  std::vector<std::int64_t> hold_cp_indices{};
  std::int64_t team_win_score = 1000;
  std::int64_t hold_reward = 3;
  float hold_period = 5.0F;  // seconds
  friend bool operator==(const MissionSettings&, const MissionSettings&) = default;
};
// Absent until a battle-logic state was ingested.
struct MissionSettingsState {
  std::optional<MissionSettings> settings{};
  friend bool operator==(const MissionSettingsState&, const MissionSettingsState&) = default;
};

struct BuffPickup {
  std::uint64_t params_id = 0;
  std::int64_t team_id = 0;  // of the player whose ship picked it up
  float clock = 0;
  friend bool operator==(const BuffPickup&, const BuffPickup&) = default;
};
using DropPickup = BuffPickup;
struct BuffPickups : std::vector<BuffPickup> {
  using vector::vector;
};
using DropPickups = BuffPickups;

// Slot i holds the entity of capture point i; at most kMaxCapturePoints.
struct CapturePointList : std::vector<Entity> {
  using vector::vector;
};
// In the order added; at most kMaxWeatherZones.
struct WeatherZoneList : std::vector<Entity> {
  using vector::vector;
};

// What an interactive zone's id stands for.
struct ZoneRefCapturePoint {
  std::uint64_t index = 0;
  friend bool operator==(const ZoneRefCapturePoint&, const ZoneRefCapturePoint&) = default;
};

struct ZoneRefBuffZone {
  friend bool operator==(const ZoneRefBuffZone&, const ZoneRefBuffZone&) = default;
};

struct ZoneRef {
  using CapturePoint = ZoneRefCapturePoint;
  using BuffZone = ZoneRefBuffZone;
  std::variant<CapturePoint, BuffZone> value;
  friend bool operator==(const ZoneRef&, const ZoneRef&) = default;
};
struct ZoneRefMap : std::unordered_map<EntityId, ZoneRef> {
  using unordered_map::unordered_map;
};

// A buff zone's id to the game parameter of its buff.
struct BuffZoneParams : std::unordered_map<EntityId, GameParamId> {
  using unordered_map::unordered_map;
};

}  // namespace krev_battle_world
