#pragma once
// One parsed battle as the player tracker records it: when and where it took place, the metadata's vehicles
// (to find the recording player) and the roster of the battle report.

#include "quillhaven_config/tracker/rows.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven_viewmodel::player_tracker {

struct BattleVehicle {
  std::string name;
  std::uint32_t relation = 0;  // 0 the recording player
};

struct BattleRosterEntry {
  std::string username;
  std::string clan;
  std::int64_t clan_id = 0;
  quillhaven_config::tracker::AccountId account = 0;
  std::optional<std::int64_t> prebattle_id;  // the division; none when unknown
  bool is_bot = false;
};

struct RecordedBattle {
  quillhaven_config::tracker::ArenaId arena = 0;
  // The metadata's dateTime read in the local zone; none when it does not read as one.
  std::optional<quillhaven_config::tracker::Instant> time;
  std::vector<BattleVehicle> vehicles;
  std::vector<BattleRosterEntry> roster;
};

}  // namespace quillhaven_viewmodel::player_tracker
