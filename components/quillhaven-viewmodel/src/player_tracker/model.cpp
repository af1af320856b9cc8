/*
 * Keeps the tracked players in memory and converts them to and from database rows. Recording an
 * encounter updates a player's lists and marks what changed under a generation number; to_rows
 * turns the marks into rows, and forget_written later drops the marks those rows covered while
 * keeping newer ones. from_rows rebuilds the players at load. The encounter lists must stay sorted
 * and free of duplicates, since lookups are binary searches, and a division list repeats the
 * entries of the main list that were division encounters.
 */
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

// True when `value` was new.
template <class T>
bool insert_sorted(std::vector<T>& list, const T& value) {
  // lower_bound finds the first element not less than value, which is either value itself or its
  // place: 4 goes into {2, 5} before the 5, and a second 4 is refused.
  auto it = std::lower_bound(list.begin(), list.end(), value);
  if (it != list.end() && *it == value) return false;
  list.insert(it, value);
  return true;
}

// Takes the other record's list into `mine`, and into `my_division` those of them its division list holds.
template <class T>
void absorb_list(std::vector<T>& mine, std::vector<T>& my_division, const std::vector<T>& theirs,
                 const std::vector<T>& their_division) {
  // With mine {1, 3}, theirs {2, 3} and their division list {3}, mine becomes {1, 2, 3} and 3
  // joins my_division, even though mine already held it.
  for (const auto& value : theirs) {
    insert_sorted(mine, value);
    if (std::binary_search(their_division.begin(), their_division.end(), value)) insert_sorted(my_division, value);
  }
}

template <class T>
bool contains_sorted(const std::vector<T>& list, const T& value) {
  return std::binary_search(list.begin(), list.end(), value);
}

// The braces fill the row by position, so their order must follow the row type's fields. The
// former names go along whatever the mode is.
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
    // The division flag isn't stored with the encounter; it is worked out by looking the same
    // value up in the division list.
    for (auto arena : p.arena_ids)
      rows.arenas.push_back({p.db_id, arena, contains_sorted(p.division_encounters.arena_ids, arena)});
    for (const auto& at : p.timestamps)
      rows.timestamps.push_back({p.db_id, at, contains_sorted(p.division_encounters.timestamps, at)});
  }
  return rows;
}

// Erases the marks a finished save has covered. After an incremental save, a mark goes only if its
// generation is the one saved: saved at 5 and marked again at 8, it stays. After a full rewrite,
// whatever is marked up to up_to goes, whether or not saved lists it, since the rewrite took in
// every player.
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
    // erase returns the next iterator; the erased one can't be advanced.
    it = written ? mine.erase(it) : std::next(it);
  }
}

}  // namespace

// Both inserts run before the results are combined, so a known arena doesn't keep a new moment
// from being recorded.
bool DivisionEncounters::record_encounter(ArenaId arena, Instant at) {
  const bool new_arena = insert_sorted(arena_ids, arena);
  const bool new_moment = insert_sorted(timestamps, at);
  return new_arena || new_moment;
}

// Treats other as the newer record: its name and clan win, and the name held here becomes a former
// one. If other has no name, the name and clan here stay. Notes and db_id are left alone.
void TrackedPlayer::absorb(const TrackedPlayer& other) {
  absorb_list(arena_ids, division_encounters.arena_ids, other.arena_ids, other.division_encounters.arena_ids);
  absorb_list(timestamps, division_encounters.timestamps, other.timestamps, other.division_encounters.timestamps);
  if (!other.last_name.empty()) {
    if (!last_name.empty() && last_name != other.last_name) names.insert(last_name);
    last_name = other.last_name;
    clan = other.clan;
    clan_id = other.clan_id;
  }
  names.insert(other.names.begin(), other.names.end());
}

// Call this with the copy of the changes that was written, after the write succeeded. Marks made
// while it ran survive because their generation differs from the copy's.
void TrackerChanges::forget_written(const TrackerChanges& saved) {
  const std::uint64_t up_to = saved.generation;
  // A full rewrite asked for while an incremental save ran stays pending with everything else.
  if (!saved.rewrite_all && rewrite_all && *rewrite_all > up_to) return;
  const bool whole = saved.rewrite_all.has_value();
  drop_written(player_details, saved.player_details, whole, up_to);
  drop_written(player_notes, saved.player_notes, whole, up_to);
  drop_written(arenas, saved.arenas, whole, up_to);
  drop_written(timestamps, saved.timestamps, whole, up_to);
  // A rewrite asked for again during the save has a later generation and stays: with the copy at
  // generation 6, a request at 4 is cleared and one at 7 is kept.
  if (whole && rewrite_all && *rewrite_all <= up_to) rewrite_all.reset();
}

void PlayerTracker::record_encounter(AccountId account, const std::string& name, std::int64_t clan_id,
                                     const std::string& clan, ArenaId arena, Instant at, bool in_division) {
  // Creates the player on first sight, hence db_id being set on the next line.
  auto& p = tracked_players[account];
  p.db_id = account;
  if (!p.last_name.empty() && p.last_name != name) p.names.insert(p.last_name);
  p.last_name = name;
  p.clan_id = clan_id;
  p.clan = clan;
  bool added = insert_sorted(p.arena_ids, arena);
  // The insert stands left of ||, as it would be skipped once added is true; the division line
  // below does the same.
  added = insert_sorted(p.timestamps, at) || added;
  if (in_division) added = p.division_encounters.record_encounter(arena, at) || added;
  if (added) raise_revision();
  changes.mark_details(account);
  changes.mark_arena(account, arena);
  changes.mark_timestamp(account, at);
}

// Notes for an account that isn't tracked are ignored, so this never creates a player.
void PlayerTracker::set_notes(AccountId account, std::string notes) {
  auto it = tracked_players.find(account);
  if (it == tracked_players.end()) return;
  it->second.notes = std::move(notes);
  changes.mark_notes(account);
}

void PlayerTracker::clear_caches() {
  changes.player_details.clear();
  changes.player_notes.clear();
  changes.arenas.clear();
  changes.timestamps.clear();
  // The full rewrite takes in every tracked player, so the single marks cleared above are no
  // longer needed.
  changes.request_full_rewrite();
}

void PlayerTracker::add_own_accounts(const std::unordered_set<AccountId>& accounts) {
  // Only a tracked player that drops out of the views changes them.
  bool hidden = false;
  for (const AccountId account : accounts) {
    // The insert comes first so that every account is added, tracked or not; an account already
    // known as own doesn't count as newly hidden.
    if (own_accounts.insert(account).second && tracked_players.contains(account)) hidden = true;
  }
  if (hidden) raise_revision();
}

void PlayerTracker::clear_tracked_players() {
  tracked_players.clear();
  expanded_players.clear();
  expanded_clans.clear();
  clear_caches();
  raise_revision();
}

// Gives each player touched by a change one row, whose mode tells which parts changed: Identity
// for details, Notes for notes, Full for both, Keep for encounters alone. A player marked in both
// details and notes thus gets one Full row instead of two.
TrackerWriteRows PlayerTracker::to_rows(const TrackerChanges& changes, const TrackedPlayers& players) {
  if (changes.rewrite_all) return all_rows(players, true);
  TrackerWriteRows rows;
  std::map<AccountId, PlayerMergeMode> merges;
  for (const auto& [id, gen] : changes.player_details) merges[id] = PlayerMergeMode::Identity;
  for (const auto& [id, gen] : changes.player_notes) {
    auto [it, added] = merges.try_emplace(id, PlayerMergeMode::Notes);
    if (!added) it->second = PlayerMergeMode::Full;
  }
  // An encounter that is no longer in the player's lists gives no row, and no player row either.
  for (const auto& [key, gen] : changes.arenas) {
    auto it = players.find(key.first);
    if (it == players.end() || !contains_sorted(it->second.arena_ids, key.second)) continue;
    // try_emplace leaves a mode set above as it is, so an encounter never lowers Identity, Notes
    // or Full to Keep.
    merges.try_emplace(key.first, PlayerMergeMode::Keep);
    rows.arenas.push_back(
        TrackedArenaRow{key.first, key.second, contains_sorted(it->second.division_encounters.arena_ids, key.second)});
  }
  for (const auto& [key, gen] : changes.timestamps) {
    auto it = players.find(key.first);
    if (it == players.end() || !contains_sorted(it->second.timestamps, key.second)) continue;
    merges.try_emplace(key.first, PlayerMergeMode::Keep);
    rows.timestamps.push_back(TrackedTimestampRow{
        key.first, key.second, contains_sorted(it->second.division_encounters.timestamps, key.second)});
  }
  for (const auto& [id, mode] : merges) {
    auto it = players.find(id);
    // Marks can outlive their player; those give no row.
    if (it != players.end()) rows.players.push_back(upsert_of(it->second, mode));
  }
  return rows;
}

// Without replace, the older players are merged into the stored ones.
TrackerWriteRows PlayerTracker::import_rows(const TrackedPlayers& older) { return all_rows(older, false); }

// The player rows have to be in the map before the others are folded in, as those only attach to
// an existing player. Encounter rows may come in any order, since insert_sorted orders them and
// drops repeats.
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
  // Applies `add` to the player of each row; rows without a player row are counted.
  auto fold = [&](auto& list, auto add) {
    for (auto& row : list) {
      auto it = players.find(row.account_id);
      if (it == players.end()) {
        ++orphans;
        continue;
      }
      add(it->second, row);
    }
  };
  fold(rows.names, [](TrackedPlayer& p, auto& row) { p.names.insert(std::move(row.name)); });
  fold(rows.arenas, [](TrackedPlayer& p, const auto& row) {
    insert_sorted(p.arena_ids, row.arena_id);
    if (row.in_division) insert_sorted(p.division_encounters.arena_ids, row.arena_id);
  });
  fold(rows.timestamps, [](TrackedPlayer& p, const auto& row) {
    insert_sorted(p.timestamps, row.seen_at);
    if (row.in_division) insert_sorted(p.division_encounters.timestamps, row.seen_at);
  });
  if (orphans > 0)
    krev_core::logging::get("quillhaven_viewmodel::player_tracker::store")
        ->warn("{} tracked encounter or alias rows belong to no player row and were left out", orphans);
  return players;
}

std::shared_ptr<SharedPlayerTracker> new_player_tracker() { return std::make_shared<SharedPlayerTracker>(); }

}  // namespace quillhaven_viewmodel::player_tracker
