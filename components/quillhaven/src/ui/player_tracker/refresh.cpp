/*
 * Reads tracker data from the replay index in spawned tasks and merges the results into a
 * PlayerTracker in a separate step. The read functions touch the pool but no tracker, and return
 * plain structs that carry a failed query as error text. start_read runs one of them and leaves
 * its result in a slot shared with the returned IndexRead. The apply functions take such a struct
 * later, and log an error instead of merging it. Because tracker changes happen only in that
 * second step, the tasks need no lock on the tracker.
 */
#include "quillhaven/ui/player_tracker/refresh.hpp"

#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace quillhaven::ui::player_tracker {
namespace {

namespace index = quillhaven_config::index;
using quillhaven_config::tracker::ArenaId;
using quillhaven_config::tracker::Instant;
using quillhaven_viewmodel::player_tracker::insert_in_order;

constexpr std::string_view kLogTarget = "quillhaven::ui::player_tracker";

// Task and caller share the slot through a shared_ptr, so it outlives whichever of them finishes
// first. The pool is captured by value because the task can outlast the caller's reference.
template <class Result, class Read>
IndexRead<Result> start_read(quillhaven_config::tables::Runtime& runtime, const quillhaven_config::db::DbPool& pool,
                             Read read, std::function<void()> on_done) {
  auto slot = std::make_shared<typename IndexRead<Result>::Slot>();
  runtime.spawn([slot, pool, read, on_done = std::move(on_done)] {
    // The query runs before the mutex is taken, so someone looking at the slot waits for a move at
    // most, not for the database.
    Result result = read(pool);
    {
      std::lock_guard lock(slot->mutex);
      slot->result = std::move(result);
    }
    slot->done.notify_all();
    // Called after the result is stored and the lock released, so the callback can take the result
    // straight away.
    if (on_done) on_done();
  });
  return IndexRead<Result>(std::move(slot));
}

}  // namespace

DivisionMateRows read_division_mates(const quillhaven_config::db::DbPool& pool) {
  DivisionMateRows out;
  auto rows = index::division_mate_encounters(pool, index::IndexFilter{});
  if (rows) {
    out.rows = std::move(*rows);
  } else {
    out.error = rows.error().to_string();
  }
  return out;
}

OwnAccountRows read_own_accounts(const quillhaven_config::db::DbPool& pool) {
  OwnAccountRows out;
  auto accounts = index::self_account_ids(pool, index::IndexFilter{});
  if (accounts) {
    out.accounts = std::move(*accounts);
  } else {
    out.error = accounts.error().to_string();
  }
  return out;
}

// Gathers everything for a full refresh in one task. An empty index returns with found_players
// false and no error, which lets the apply step tell "nothing there" from "query failed".
IndexRefresh read_index_refresh(const quillhaven_config::db::DbPool& pool) {
  IndexRefresh out;
  auto players = index::distinct_players(pool, index::IndexFilter{});
  if (!players) {
    out.error = players.error().to_string();
    return out;
  }
  if (players->empty()) return out;
  out.found_players = true;
  // If this query fails the set is empty, and the loop below then leaves nobody out.
  out.own_accounts = index::self_account_ids(pool, index::IndexFilter{}).value_or(std::unordered_set<std::int64_t>{});
  out.players.reserve(players->size());
  for (auto& player : *players) {
    if (out.own_accounts.contains(player.account_id)) continue;
    IndexedPlayerMatches entry;
    // Runs one query per player. When it fails the player is still listed, with no matches.
    if (auto matches = index::list_indexed_replays(pool, index::IndexFilter{}, player.account_id)) {
      entry.matches.reserve(matches->size());
      for (const auto& match : *matches) entry.matches.emplace_back(match.arena_id, Instant{match.timestamp, 0});
    }
    // The move comes last because the account id is still read from player above.
    entry.player = std::move(player);
    out.players.push_back(std::move(entry));
  }
  // A failure here stays in the division-mate struct's own error, so the players already read are
  // still applied.
  out.division_mates = read_division_mates(pool);
  return out;
}

IndexRead<IndexRefresh> refresh_tracker_from_index(quillhaven_config::tables::Runtime& runtime,
                                                   const quillhaven_config::db::DbPool& pool,
                                                   std::function<void()> on_done) {
  return start_read<IndexRefresh>(runtime, pool, read_index_refresh, std::move(on_done));
}

IndexRead<OwnAccountRows> read_own_accounts(quillhaven_config::tables::Runtime& runtime,
                                            const quillhaven_config::db::DbPool& pool, std::function<void()> on_done) {
  // The lambda picks the one-argument overload; the bare name is overloaded and could not be
  // deduced as a template argument.
  return start_read<OwnAccountRows>(
      runtime, pool, [](const auto& p) { return read_own_accounts(p); }, std::move(on_done));
}

IndexRead<DivisionMateRows> record_division_mates(quillhaven_config::tables::Runtime& runtime,
                                                  const quillhaven_config::db::DbPool& pool,
                                                  std::function<void()> on_done) {
  return start_read<DivisionMateRows>(runtime, pool, read_division_mates, std::move(on_done));
}

// Returns whether at least one encounter was recorded. Rows of players the tracker does not hold
// are skipped and create no entry, so the players have to be merged first.
bool apply_division_mates(PlayerTracker& tracker, const DivisionMateRows& rows) {
  if (rows.error) {
    krev_core::logging::get(kLogTarget)->warn("player tracker: division-mate query failed: {}", *rows.error);
    return false;
  }
  bool added = false;
  for (const auto& row : rows.rows) {
    const auto player = tracker.tracked_players.find(row.account_id);
    if (player == tracker.tracked_players.end()) continue;
    const Instant at{row.timestamp, 0};
    if (!player->second.division_encounters.record_encounter(row.arena_id, at)) continue;
    added = true;
    // With rewrite_all set, marks for single rows would add nothing, so they are skipped.
    if (!tracker.changes.rewrite_all) {
      tracker.changes.mark_arena(row.account_id, row.arena_id);
      tracker.changes.mark_timestamp(row.account_id, at);
    }
  }
  return added;
}

void apply_own_accounts(PlayerTracker& tracker, const OwnAccountRows& rows) {
  if (rows.error) {
    krev_core::logging::get(kLogTarget)->warn("player tracker: own-account query failed: {}", *rows.error);
    return;
  }
  tracker.add_own_accounts(rows.accounts);
}

// Returns false and leaves the tracker untouched on an error or an empty index. Otherwise it
// returns true, even if each match was already known.
bool apply_index_refresh(PlayerTracker& tracker, const IndexRefresh& refresh) {
  if (refresh.error) {
    krev_core::logging::get(kLogTarget)->warn("player tracker: index query failed: {}", *refresh.error);
    return false;
  }
  if (!refresh.found_players) return false;
  tracker.add_own_accounts(refresh.own_accounts);
  for (const auto& entry : refresh.players) {
    // operator[] creates the entry for a player seen for the first time; for a known one, name and
    // clan are overwritten with the index's values.
    auto& player = tracker.tracked_players[entry.player.account_id];
    player.db_id = entry.player.account_id;
    player.last_name = entry.player.latest_name;
    player.clan = entry.player.clan;
    for (const auto& [arena, at] : entry.matches) {
      insert_in_order(player.timestamps, at);
      insert_in_order(player.arena_ids, arena);
    }
  }
  // Has to follow the loop, which creates the entries this call looks up. Its result is not
  // needed, since the revision is raised either way.
  apply_division_mates(tracker, refresh.division_mates);
  tracker.division_pass_done = true;
  tracker.raise_revision();
  tracker.clear_caches();
  return true;
}

TrackerIndexJobs& tracker_index_jobs_of(state::tab_state::TabState& state) {
  if (!state.tracker_index_jobs) state.tracker_index_jobs = std::make_shared<TrackerIndexJobs>();
  return *state.tracker_index_jobs;
}

// Meant to be called repeatedly: one call starts the read, and a later one takes the finished rows
// and applies them. Without a pool or runtime the flag stays false, so a later call tries again.
// on_done is used only by the call that starts the read.
void follow_own_accounts(state::tab_state::TabState& state, PlayerTracker& tracker, std::function<void()> on_done) {
  TrackerIndexJobs& jobs = tracker_index_jobs_of(state);
  if (auto rows = jobs.own_accounts.take()) apply_own_accounts(tracker, *rows);
  if (tracker.own_accounts_read || !state.db_pool || !state.runtime || jobs.own_accounts.started()) return;
  // Set when the read starts rather than when it ends, so calls made in the meantime do not start
  // another.
  tracker.own_accounts_read = true;
  jobs.own_accounts = read_own_accounts(*state.runtime, *state.db_pool, std::move(on_done));
}

}  // namespace quillhaven::ui::player_tracker
