#pragma once
// Shells and torpedoes in flight, and what ended.

#include <cstdint>
#include <optional>
#include <vector>

#include "krev_battle_world/types.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world {

// The shell salvo in flight that held an ended shot.
struct SalvoMatch {
  std::uint64_t params_id = 0;
  std::uint32_t owner_id = 0;
  std::uint32_t salvo_id = 0;
  float spawn_clock = 0;  // the shot clock
  std::vector<krev_replays::analyzer::ArtilleryShot> shots{};
  friend bool operator==(const SalvoMatch&, const SalvoMatch&) = default;
};

// Where the victim was when the projectile ended.
struct VictimPose {
  Vector3 position{};
  float yaw = 0;  // radians
  Vector2 pitch_roll{};
  friend bool operator==(const VictimPose&, const VictimPose&) = default;
};

// One resolved shot kill (a shell hit).
struct ShotKillRecord {
  krev_replays::analyzer::ShotKill kill{};
  std::optional<SalvoMatch> salvo{};
  std::optional<VictimPose> victim_pose{};
  float clock = 0;
  EntityId victim_id{};
  friend bool operator==(const ShotKillRecord&, const ShotKillRecord&) = default;
};
using ShellHit = ShotKillRecord;

// One logged salvo.
struct SalvoRecord {
  std::optional<std::uint32_t> first_shot_id{};  // none for a salvo without shots
  std::uint64_t params_id = 0;
  float clock = 0;
  std::uint32_t owner_id = 0;
  std::uint32_t salvo_id = 0;
  std::uint32_t shot_count = 0;
  friend bool operator==(const SalvoRecord&, const SalvoRecord&) = default;
};
using ShotRecord = SalvoRecord;

// The shot kills of the packet being applied.
struct PacketShotKills : std::vector<ShotKillRecord> {
  using vector::vector;
};
using PacketEvents = PacketShotKills;

// Salvo entities in spawn order.
struct ShellsInFlight : std::vector<Entity> {
  using vector::vector;
};
// Torpedo entities in spawn order (removals reorder it).
struct TorpedoesInFlight : std::vector<Entity> {
  using vector::vector;
};

// Every shot kill of the battle, kept when record_shot_kills is on.
struct ShotKillLog : std::vector<ShotKillRecord> {
  using vector::vector;
};
using ShellHitLog = ShotKillLog;

// Every salvo of the battle, kept when record_salvos is on.
struct SalvoLog : std::vector<SalvoRecord> {
  using vector::vector;
};
using ShotLog = SalvoLog;

}  // namespace krev_battle_world
