#pragma once
// Saving the player tracker's changes and view settings, and loading it at start-up.

#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include "quillhaven_config/db/pool.hpp"

#include <expected>
#include <optional>

namespace quillhaven_viewmodel::player_tracker {

// Writes player_tracker.win_rate_mode, .current_match_view_mode and .show_division_mates on `conn`, inside
// the caller's transaction when there is one.
[[nodiscard]] std::expected<void, quillhaven_config::db::DbError> write_tracker_view_modes(
    quillhaven_config::db::Connection& conn, const ViewModes& modes);

// Writes the pending changes in one BEGIN IMMEDIATE transaction, then the six view keys when they differ
// from the last written ones. An idle tracker costs no statement.
[[nodiscard]] std::expected<void, quillhaven_config::db::DbError> save_player_tracker(
    const quillhaven_config::db::DbPool& pool, SharedPlayerTracker& tracker);

// What a tracker save wrote inside a caller's transaction; after that transaction commits, `after_commit`
// takes the written changes out of the tracker and remembers the written view keys.
struct TrackerSave {
  std::optional<TrackerChanges> changes;
  std::optional<quillhaven_config::settings::TrackerSettings> keys;
  void after_commit(SharedPlayerTracker& tracker) const;
};
// The same writes on `conn` inside the caller's transaction; nothing is committed or marked saved here.
[[nodiscard]] std::expected<TrackerSave, quillhaven_config::db::DbError> save_player_tracker(
    quillhaven_config::db::Connection& conn, SharedPlayerTracker& tracker);

// Fills the tracker from its tables and keys; every failure is logged, none is returned.
void load_player_tracker(const quillhaven_config::db::DbPool& pool, SharedPlayerTracker& tracker);

// Forgets the process-wide record of the last written view keys (the next save writes them all).
void forget_last_written_tracker_settings();

}  // namespace quillhaven_viewmodel::player_tracker
