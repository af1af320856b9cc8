/*
 * Saves the tracker to the database and loads it back. A save copies the pending changes and the
 * settings under the read lock, writes them with the lock released, and drops the written marks
 * afterwards. The pool overload commits its own transaction, while the connection overload leaves
 * the commit to its caller, who then calls after_commit on the returned TrackerSave. The settings
 * last written are remembered for the whole process, so that unchanged ones are not written again.
 */
#include "quillhaven_viewmodel/player_tracker/store.hpp"

#include "quillhaven_config/db/queries.hpp"
#include "quillhaven_config/settings/codecs.hpp"
#include "quillhaven_config/tracker/store.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"

#include <spdlog/spdlog.h>

#include <mutex>

namespace quillhaven_viewmodel::player_tracker {
namespace {

namespace db = quillhaven_config::db;
namespace settings = quillhaven_config::settings;
using db::DbError;
using settings::TrackerSettings;

struct LastWritten {
  std::mutex mutex;
  // Empty until a save has stored the keys; an empty value equals no keys, so the next save writes
  // them.
  std::optional<TrackerSettings> value;
};
// One instance per process, built on the first call. Its value is only touched with its mutex
// held.
LastWritten& last_written() {
  static LastWritten instance;
  return instance;
}

template <class T, class Target>
[[nodiscard]] std::expected<void, DbError> store_key(Target& target, std::string_view key, const T& value) {
  KREV_TRY(db::set_setting(target, key, value));
  return {};
}

// Target is the pool or a connection, which lets both save paths share the same key names.
template <class Target>
[[nodiscard]] std::expected<void, DbError> store_view_modes(Target& target, const ViewModes& modes) {
  KREV_TRY(store_key(target, "player_tracker.win_rate_mode", modes.win_rate_mode));
  KREV_TRY(store_key(target, "player_tracker.current_match_view_mode", modes.current_match_view_mode));
  return store_key(target, "player_tracker.show_division_mates", modes.show_division_mates);
}

template <class Target>
[[nodiscard]] std::expected<void, DbError> store_keys(Target& target, const TrackerSettings& keys) {
  // The first failure ends the sequence. The callers then leave last_written as it was, so a later
  // save tries all the keys again.
  KREV_TRY(store_view_modes(target, keys.view_modes));
  KREV_TRY(store_key(target, "player_tracker.sort_order", keys.sort_order));
  KREV_TRY(store_key(target, "player_tracker.clan_sort_order", keys.clan_sort_order));
  return store_key(target, "player_tracker.player_filter", keys.player_filter);
}

// What a save writes, taken under the tracker's read lock: the pending changes and their rows (none when
// nothing is pending), and the keys.
struct SaveInputs {
  // Set together with rows, so callers that find rows may dereference changes.
  std::optional<TrackerChanges> changes;
  std::optional<TrackerWriteRows> rows;
  TrackerSettings keys;
};

SaveInputs save_inputs(SharedPlayerTracker& tracker) {
  SaveInputs in;
  bool load_failed = false;
  {
    // One lock covers the changes, the rows and the keys, so all three describe the same moment.
    std::shared_lock lock(tracker.lock);
    const auto& t = tracker.value;
    if (t.changes.pending()) {
      // A copy, because forget_written later compares it with the live marks, which may have moved
      // on by then.
      in.changes = t.changes;
      in.rows = PlayerTracker::to_rows(*in.changes, t.tracked_players);
    }
    in.keys = {{t.win_rate_mode, t.current_match_view_mode, t.show_division_mates},
               t.sort_order,
               t.clan_sort_order,
               t.player_filter};
    load_failed = t.store_load_failed;
  }
  if (in.rows && in.rows->replace && load_failed) {
    // The tables may hold players that never reached memory: merge instead of replacing them.
    krev_core::logging::get("quillhaven_viewmodel::player_tracker::store")
        ->warn("the tracked players did not load; saving them without replacing the stored tracker");
    in.rows->replace = false;
  }
  return in;
}

}  // namespace

std::expected<void, DbError> write_tracker_view_modes(db::Connection& conn, const ViewModes& modes) {
  return store_view_modes(conn, modes);
}

std::expected<void, DbError> save_player_tracker(const db::DbPool& pool, SharedPlayerTracker& tracker) {
  auto [copy, rows, keys] = save_inputs(tracker);
  if (rows) {
    if (!rows->empty()) {
      // BEGIN IMMEDIATE takes SQLite's write lock at the start, so the transaction can't fail
      // later on turning from reader to writer.
      auto tx = KREV_TRY(pool.begin("BEGIN IMMEDIATE"));
      KREV_TRY(quillhaven_config::tracker::write_tracker_rows(tx.connection(), *rows));
      KREV_TRY(tx.commit());
    }
    {
      // Reached only after the commit; an earlier error returns with the marks still pending. It
      // also runs when the marks gave no rows, for example notes of a player no longer tracked,
      // which would otherwise stay pending.
      std::unique_lock lock(tracker.lock);
      tracker.value.changes.forget_written(*copy);
    }
    krev_core::logging::get("quillhaven::db::migrate_ron")->trace("  saved the player tracker's changes");
  }

  {
    // The mutex is held for the comparison only, not during the database write below.
    std::lock_guard lock(last_written().mutex);
    if (last_written().value == keys) return {};
  }
  KREV_TRY(store_keys(pool, keys));
  std::lock_guard lock(last_written().mutex);
  last_written().value = keys;
  return {};
}

// Writes through the caller's connection and changes neither the marks nor last_written, since the
// caller's transaction may still roll back. What was written is returned for after_commit.
std::expected<TrackerSave, DbError> save_player_tracker(db::Connection& conn, SharedPlayerTracker& tracker) {
  auto [changes, rows, keys] = save_inputs(tracker);
  TrackerSave save;
  save.changes = std::move(changes);
  if (rows && !rows->empty()) KREV_TRY(quillhaven_config::tracker::write_tracker_rows(conn, *rows));

  {
    std::lock_guard lock(last_written().mutex);
    // save.keys stays empty here, which tells after_commit to leave last_written alone.
    if (last_written().value == keys) return save;
  }
  KREV_TRY(store_keys(conn, keys));
  save.keys = keys;
  return save;
}

// Call this only once the transaction has committed. After a rollback, leaving it out keeps the
// changes pending and the keys due for the next save.
void TrackerSave::after_commit(SharedPlayerTracker& tracker) const {
  if (changes) {
    {
      std::unique_lock lock(tracker.lock);
      tracker.value.changes.forget_written(*changes);
    }
    krev_core::logging::get("quillhaven::db::migrate_ron")->trace("  saved the player tracker's changes");
  }
  if (keys) {
    std::lock_guard lock(last_written().mutex);
    last_written().value = *keys;
  }
}

// Makes the next save write the keys even if they haven't changed since the last one.
void forget_last_written_tracker_settings() {
  std::lock_guard lock(last_written().mutex);
  last_written().value.reset();
}

void load_player_tracker(const db::DbPool& pool, SharedPlayerTracker& tracker) {
  // The program's load step, whose target the log shows, wherever its code lives.
  auto log = krev_core::logging::get("quillhaven::db::load");
  auto rows = quillhaven_config::tracker::read_tracker_rows(pool);
  if (rows) {
    // Built before the lock is taken, so readers of the tracker don't wait for it.
    auto players = PlayerTracker::from_rows(std::move(*rows));
    std::unique_lock lock(tracker.lock);
    tracker.value.tracked_players = std::move(players);
    tracker.value.store_load_failed = false;
    tracker.value.raise_revision();
  } else {
    log->error("Failed to read the tracked players: {}", rows.error().to_string());
    std::unique_lock lock(tracker.lock);
    // The players in memory stay as they are, and save_inputs turns a full rewrite into a merge
    // while this is set.
    tracker.value.store_load_failed = true;
  }

  const auto win_rate = db::get_setting<WinRateMode>(pool, "player_tracker.win_rate_mode");
  const auto view = db::get_setting<CurrentMatchViewMode>(pool, "player_tracker.current_match_view_mode");
  const auto mates = db::get_setting<bool>(pool, "player_tracker.show_division_mates");
  const auto sort = db::get_setting<SortedBy>(pool, "player_tracker.sort_order");
  const auto clan_sort = db::get_setting<ClanSortedBy>(pool, "player_tracker.clan_sort_order");
  auto filter = db::get_setting<std::string>(pool, "player_tracker.player_filter");
  const auto period = db::get_setting<TimePeriod>(pool, "player_tracker.filter_time_period");
  std::size_t count = 0;
  {
    std::unique_lock lock(tracker.lock);
    auto& t = tracker.value;
    t.win_rate_mode = win_rate.value_or(WinRateMode::Overall);
    t.current_match_view_mode = view.value_or(CurrentMatchViewMode::Detailed);
    t.show_division_mates = mates.value_or(false);
    t.sort_order = sort.value_or(SortedBy{});
    t.clan_sort_order = clan_sort.value_or(ClanSortedBy{});
    t.player_filter = std::move(filter).value_or(std::string());
    // Unlike the settings above, a missing period has no default here; the tracker keeps the one
    // it has.
    if (period) t.filter_time_period = *period;
    count = t.tracked_players.size();
  }
  log->info("  loaded {} tracked players", count);
}

}  // namespace quillhaven_viewmodel::player_tracker
