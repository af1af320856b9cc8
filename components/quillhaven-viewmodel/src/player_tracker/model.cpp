#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace quillhaven_viewmodel::player_tracker {
namespace {

using quillhaven_config::tracker::PlayerMergeMode;
using quillhaven_config::tracker::TrackedArenaRow;
using quillhaven_config::tracker::TrackedPlayerUpsert;
using quillhaven_config::tracker::TrackedTimestampRow;

template <class T>
void insert_sorted(std::vector<T>& list, const T& value) {
  auto it = std::lower_bound(list.begin(), list.end(), value);
  if (it == list.end() || *it != value) list.insert(it, value);
}

template <class T>
bool contains_sorted(const std::vector<T>& list, const T& value) {
  return std::binary_search(list.begin(), list.end(), value);
}

TrackedPlayerUpsert upsert_of(const TrackedPlayer& p, PlayerMergeMode mode) {
  return {{p.db_id, p.last_name, p.clan_id, p.clan, p.notes}, {p.names.begin(), p.names.end()}, mode};
}

// Every encounter of every player, as a full rewrite or an import writes them.
TrackerWriteRows all_rows(const TrackedPlayers& players, bool replace) {
  TrackerWriteRows rows;
  rows.replace = replace;
  rows.players.reserve(players.size());
  for (const auto& [id, p] : players) {
    rows.players.push_back(upsert_of(p, PlayerMergeMode::Full));
    for (auto arena : p.arena_ids)
      rows.arenas.push_back({id, arena, contains_sorted(p.division_encounters.arena_ids, arena)});
    for (const auto& at : p.timestamps)
      rows.timestamps.push_back({id, at, contains_sorted(p.division_encounters.timestamps, at)});
  }
  return rows;
}

template <class Map>
void drop_written(Map& mine, const Map& saved, bool everything_up_to, std::uint64_t up_to) {
  for (auto it = mine.begin(); it != mine.end();) {
    bool written;
    if (everything_up_to) {
      written = it->second <= up_to;
    } else {
      auto s = saved.find(it->first);
      written = s != saved.end() && s->second == it->second;
    }
    it = written ? mine.erase(it) : std::next(it);
  }
}

}  // namespace

void TrackerChanges::clear_saved(const TrackerChanges& saved) {
  const std::uint64_t up_to = saved.generation;
  // A full rewrite asked for while an incremental save ran stays pending with everything else.
  if (!saved.full_rewrite && full_rewrite && *full_rewrite > up_to) return;
  const bool whole = saved.full_rewrite.has_value();
  drop_written(identity_changed, saved.identity_changed, whole, up_to);
  drop_written(notes_changed, saved.notes_changed, whole, up_to);
  drop_written(arenas_changed, saved.arenas_changed, whole, up_to);
  drop_written(timestamps_changed, saved.timestamps_changed, whole, up_to);
  if (whole && full_rewrite && *full_rewrite <= up_to) full_rewrite.reset();
}

void PlayerTracker::record_encounter(AccountId account, const std::string& name, std::int64_t clan_id,
                                     const std::string& clan, ArenaId arena, Instant at, bool in_division) {
  auto& p = tracked_players[account];
  p.db_id = account;
  if (!p.last_name.empty() && p.last_name != name) p.names.insert(p.last_name);
  p.last_name = name;
  p.clan_id = clan_id;
  p.clan = clan;
  insert_sorted(p.arena_ids, arena);
  insert_sorted(p.timestamps, at);
  if (in_division) {
    insert_sorted(p.division_encounters.arena_ids, arena);
    insert_sorted(p.division_encounters.timestamps, at);
  }
  changes.mark_identity(account);
  changes.mark_arena(account, arena);
  changes.mark_timestamp(account, at);
}

void PlayerTracker::set_notes(AccountId account, std::string notes) {
  auto it = tracked_players.find(account);
  if (it == tracked_players.end()) return;
  it->second.notes = std::move(notes);
  changes.mark_notes(account);
}

TrackerWriteRows PlayerTracker::to_rows(const TrackerChanges& changes, const TrackedPlayers& players) {
  if (changes.full_rewrite) return all_rows(players, true);
  TrackerWriteRows rows;
  std::set<AccountId> accounts;
  for (const auto& [id, gen] : changes.identity_changed) accounts.insert(id);
  for (const auto& [id, gen] : changes.notes_changed) accounts.insert(id);
  for (const auto& [key, gen] : changes.arenas_changed) accounts.insert(key.first);
  for (const auto& [key, gen] : changes.timestamps_changed) accounts.insert(key.first);
  for (auto id : accounts) {
    auto it = players.find(id);
    if (it == players.end()) continue;
    const bool identity = changes.identity_changed.contains(id);
    const bool notes = changes.notes_changed.contains(id);
    const auto mode = identity && notes ? PlayerMergeMode::Full
                      : identity        ? PlayerMergeMode::Identity
                      : notes           ? PlayerMergeMode::Notes
                                        : PlayerMergeMode::Keep;
    rows.players.push_back(upsert_of(it->second, mode));
  }
  for (const auto& [key, gen] : changes.arenas_changed) {
    auto it = players.find(key.first);
    if (it == players.end() || !contains_sorted(it->second.arena_ids, key.second)) continue;
    rows.arenas.push_back(
        TrackedArenaRow{key.first, key.second, contains_sorted(it->second.division_encounters.arena_ids, key.second)});
  }
  for (const auto& [key, gen] : changes.timestamps_changed) {
    auto it = players.find(key.first);
    if (it == players.end() || !contains_sorted(it->second.timestamps, key.second)) continue;
    rows.timestamps.push_back(TrackedTimestampRow{
        key.first, key.second, contains_sorted(it->second.division_encounters.timestamps, key.second)});
  }
  return rows;
}

TrackerWriteRows PlayerTracker::import_rows(const TrackedPlayers& older) { return all_rows(older, false); }

TrackedPlayers PlayerTracker::from_rows(StoredTrackerRows rows) {
  TrackedPlayers players;
  players.reserve(rows.players.size());
  for (auto& row : rows.players) {
    TrackedPlayer p;
    p.db_id = row.account_id;
    p.last_name = std::move(row.last_name);
    p.clan_id = row.clan_id;
    p.clan = std::move(row.clan);
    p.notes = std::move(row.notes);
    players[row.account_id] = std::move(p);
  }
  std::uint64_t orphans = 0;
  for (auto& row : rows.names) {
    auto it = players.find(row.account_id);
    if (it == players.end()) {
      ++orphans;
      continue;
    }
    it->second.names.insert(std::move(row.name));
  }
  for (const auto& row : rows.arenas) {
    auto it = players.find(row.account_id);
    if (it == players.end()) {
      ++orphans;
      continue;
    }
    insert_sorted(it->second.arena_ids, row.arena_id);
    if (row.in_division) insert_sorted(it->second.division_encounters.arena_ids, row.arena_id);
  }
  for (const auto& row : rows.timestamps) {
    auto it = players.find(row.account_id);
    if (it == players.end()) {
      ++orphans;
      continue;
    }
    insert_sorted(it->second.timestamps, row.seen_at);
    if (row.in_division) insert_sorted(it->second.division_encounters.timestamps, row.seen_at);
  }
  if (orphans > 0)
    krev_core::logging::get("quillhaven_viewmodel::player_tracker::store")
        ->warn("{} tracked encounter or alias rows belong to no player row and were left out", orphans);
  return players;
}

std::shared_ptr<SharedPlayerTracker> new_player_tracker() { return std::make_shared<SharedPlayerTracker>(); }

}  // namespace quillhaven_viewmodel::player_tracker
