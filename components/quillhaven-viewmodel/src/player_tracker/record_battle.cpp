#include "quillhaven_viewmodel/player_tracker/record_battle.hpp"
#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <algorithm>
#include <vector>

namespace quillhaven_viewmodel::player_tracker {

namespace {

// The recording player's roster entry: the first whose name's first vehicle has relation 0.
const BattleRosterEntry* recording_player(const RecordedBattle& battle) {
  for (const auto& entry : battle.roster) {
    const auto vehicle = std::find_if(battle.vehicles.begin(), battle.vehicles.end(),
                                      [&](const BattleVehicle& v) { return v.name == entry.username; });
    if (vehicle != battle.vehicles.end() && vehicle->relation == 0) return &entry;
  }
  return nullptr;
}

}  // namespace

void PlayerTracker::record_battle(const RecordedBattle& battle) {
  if (!battle.time) return;
  const Instant at = *battle.time;
  const BattleRosterEntry* self = recording_player(battle);
  const std::int64_t own_division = self != nullptr ? self->prebattle_id.value_or(0) : 0;
  // The recorder is one of the user's accounts; the views leave it out where another one of them met it.
  if (self != nullptr) add_own_accounts({self->account});

  std::vector<AccountId> changed;
  bool anything_new = false;
  for (const auto& entry : battle.roster) {
    if (entry.is_bot || &entry == self) continue;
    const bool division_mate = self != nullptr && self->account != entry.account && own_division > 0 &&
                               entry.prebattle_id.value_or(0) == own_division;
    TrackedPlayer& player = tracked_players[entry.account];
    if (division_mate && player.division_encounters.record_encounter(battle.arena, at)) anything_new = true;

    if (std::binary_search(player.arena_ids.begin(), player.arena_ids.end(), battle.arena)) {
      if (division_mate) changed.push_back(entry.account);
      continue;
    }
    // A battle no later than the latest one recorded keeps the newer name and clan; its name, when it
    // differs, is a former one.
    const bool older = !player.timestamps.empty() && !(player.timestamps.back() < at);
    if (older) {
      if (!entry.username.empty() && entry.username != player.last_name) player.names.insert(entry.username);
    } else {
      if (!player.last_name.empty() && player.last_name != entry.username) player.names.insert(player.last_name);
      player.last_name = entry.username;
      player.clan = entry.clan;
    }
    player.db_id = entry.account;
    player.clan_id = entry.clan_id;
    insert_in_order(player.timestamps, at);
    insert_in_order(player.arena_ids, battle.arena);
    changed.push_back(entry.account);
    anything_new = true;
  }
  if (!changes.rewrite_all) {
    for (const AccountId account : changed) {
      changes.mark_details(account);
      changes.mark_arena(account, battle.arena);
      changes.mark_timestamp(account, at);
    }
  }
  if (anything_new) raise_revision();
}

}  // namespace quillhaven_viewmodel::player_tracker
