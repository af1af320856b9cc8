#pragma once
// One tracked player of the player tracker: names, clan, notes and the battles the player was met in.

#include "quillhaven_config/tracker/rows.hpp"

#include <string>
#include <unordered_set>
#include <vector>

namespace quillhaven_viewmodel {

using quillhaven_config::tracker::AccountId;
using quillhaven_config::tracker::ArenaId;
using quillhaven_config::tracker::Instant;

// Battles the user played in a division with the player. Both lists ascending without duplicates.
struct DivisionEncounters {
  std::vector<ArenaId> arena_ids;
  std::vector<Instant> timestamps;
  bool operator==(const DivisionEncounters&) const = default;
};

struct TrackedPlayer {
  std::string last_name;
  AccountId db_id = 0;
  std::unordered_set<std::string> names;  // names seen before
  std::int64_t clan_id = 0;
  std::string clan;
  std::vector<Instant> timestamps;  // ascending, no duplicates
  std::vector<ArenaId> arena_ids;   // ascending, no duplicates
  std::string notes;
  DivisionEncounters division_encounters;
  bool operator==(const TrackedPlayer&) const = default;
};

}  // namespace quillhaven_viewmodel
