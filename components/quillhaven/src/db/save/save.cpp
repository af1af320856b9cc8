/*
 * Stores the whole application state in one SQLite transaction, and guards a database that did not
 * load. Records are first copied or encoded to text under their read lock, then the table writers
 * work from that snapshot, while settings, the player tracker and the sent replays are taken from
 * the context during the transaction. A record that cannot be encoded normally leaves its stored
 * row alone. The `saving_allowed` flag links the two entry points: `hold_saves_after_failed_load`
 * clears it, and `save_app_state` then writes nothing.
 */
#include "quillhaven/db/state.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"
#include "quillhaven_config/db/queries.hpp"
#include "quillhaven_viewmodel/player_tracker/store.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quillhaven::db {

namespace cfgdb = quillhaven_config::db;
using cfgdb::Connection;

namespace {

auto log() { return krev_core::logging::get("quillhaven::db::migrate_ron"); }

template <class T>
std::expected<std::string, std::string> encode_with(const state::records::StoredForm<T>& form, const T& value) {
  // A missing encoder and a failed one both come back as an error, so callers need a single test
  // to decide whether the stored row stays.
  if (!form.encode) return std::unexpected("this build has no stored form for it");
  return form.encode(value);
}

// What one save writes, copied or encoded under the records' read lock.
struct RecordsSnapshot {
  std::optional<std::vector<std::pair<state::tabs::stats::PerGameStat, std::string>>> games;  // none: kept as stored
  std::vector<std::pair<std::int64_t, std::string>> charts;
  // Counts charts left out of `charts`, whether their encoder failed or there is none.
  std::size_t unencodable_charts = 0;
  // Kept apart from the count because with no encoder and no charts the count is 0, and the writer
  // would take the empty list as an order to delete every stored chart.
  bool charts_writable = false;
  state::armor_viewer::ArmorViewerDefaults armor;
  std::optional<std::string> render_options;
  std::optional<std::string> stats_dock;
  std::optional<std::string> tracker_dock;
  std::optional<std::string> main_dock;
  // Tells a main dock that failed to encode from a state that has none; `main_dock` is empty in
  // both cases.
  bool main_dock_unencodable = false;
  std::optional<std::string> mod_manager;
  bool complete() const {
    // `games` is tested for being set, not for holding rows: a state without games passes, while a
    // missing achievements encoder does not.
    return games && charts_writable && unencodable_charts == 0 && render_options && stats_dock && tracker_dock &&
           mod_manager;
  }
};

RecordsSnapshot snapshot_records(const StateContext& context) {
  RecordsSnapshot out;
  const auto& forms = context.forms;
  // Held until the function returns, so all records come from the same moment. No database work
  // happens under it, which keeps writers of the records from waiting on the disk.
  auto lock = context.handles.records->read();
  const state::records::PersistedRecords& r = context.handles.records->value();
  // Without a form for achievements the games cannot be written without losing theirs.
  if (forms.achievements.encode) {
    out.games.emplace();
    for (const auto& game : r.session_stats.games) {
      auto achievements = forms.achievements.encode(game.achievements);
      // A game whose achievements fail to encode still gets its row, with [] in that column.
      out.games->emplace_back(game, achievements ? std::move(*achievements) : std::string("[]"));
      // The encoded text now travels beside the game, so the copy drops the original list.
      out.games->back().first.achievements.clear();
    }
  }
  out.charts_writable = static_cast<bool>(forms.chart_config.encode);
  for (const auto& [id, config] : r.chart_configs) {
    if (auto text = encode_with(forms.chart_config, config)) {
      out.charts.emplace_back(id, std::move(*text));
    } else {
      // Only the number is kept, not the id, so the writer cannot spare single rows and has to
      // skip pruning altogether.
      ++out.unencodable_charts;
    }
  }
  out.armor = r.armor_viewer_defaults;
  if (auto text = encode_with(forms.render_options, r.renderer_options)) out.render_options = std::move(*text);
  if (auto text = encode_with(forms.stats_dock, r.stats_dock_state)) out.stats_dock = std::move(*text);
  if (auto text = encode_with(forms.player_tracker_dock, r.player_tracker_dock_state)) {
    out.tracker_dock = std::move(*text);
  }
  // With no main dock neither field is set: nothing is written, nothing is logged and a stored
  // "main" row stays.
  if (r.main_dock) {
    if (auto text = encode_with(forms.main_dock, *r.main_dock)) {
      out.main_dock = std::move(*text);
    } else {
      out.main_dock_unencodable = true;
    }
  }
  if (auto text = encode_with(forms.mod_manager, r.mod_manager_info)) out.mod_manager = std::move(*text);
  return out;
}

std::expected<void, DbError> run(Connection& conn, std::string_view sql) {
  KREV_TRY(conn.execute(sql));
  return {};
}

// Replaces the whole table, so games gone from memory vanish from the database too. It needs the
// caller's transaction: an insert failing after the DELETE would otherwise leave the table short.
std::expected<void, DbError> write_session_stats(Connection& conn, const RecordsSnapshot& snap) {
  if (!snap.games) {
    log()->warn("session stats kept as stored: this build cannot write their achievements");
    return {};
  }
  KREV_TRY(run(conn, "DELETE FROM session_stats"));
  for (const auto& [g, achievements] : *snap.games) {
    auto st = KREV_TRY(conn.prepare(
        "INSERT INTO session_stats (sort_key, ship_name, ship_id, player_id, game_time, match_group, damage, "
        "spotting_damage, frags, raw_xp, base_xp, is_win, is_loss, is_draw, is_div, achievements) VALUES (?1, ?2, "
        "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)"));
    st.bind(1, std::string_view(g.sort_key))
        .bind(2, std::string_view(g.ship_name))
        .bind(3, static_cast<std::int64_t>(g.ship_id))
        .bind(4, g.player_id)
        .bind(5, std::string_view(g.game_time))
        .bind(6, std::string_view(g.match_group))
        .bind(7, static_cast<std::int64_t>(g.damage))
        .bind(8, static_cast<std::int64_t>(g.spotting_damage))
        .bind(9, g.frags)
        .bind(10, g.raw_xp)
        .bind(11, g.base_xp)
        .bind(12, std::int64_t{g.is_win})
        .bind(13, std::int64_t{g.is_loss})
        .bind(14, std::int64_t{g.is_draw})
        .bind(15, std::int64_t{g.is_div})
        .bind(16, std::string_view(achievements));
    KREV_TRY(st.execute());
  }
  log()->trace("  saved {} session stats", snap.games->size());
  return {};
}

std::expected<void, DbError> write_sent_replays(Connection& conn, const StateContext& context) {
  // Taken at write time and not from the snapshot, so this list can be newer than the records
  // saved beside it.
  const auto paths = context.handles.sent_replays->copy();
  KREV_TRY(run(conn, "DELETE FROM sent_replays"));
  for (const auto& path : paths) {
    auto st = KREV_TRY(conn.prepare("INSERT INTO sent_replays (replay_path) VALUES (?1)"));
    st.bind(1, std::string_view(path));
    KREV_TRY(st.execute());
  }
  log()->trace("  saved {} sent replays", paths.size());
  return {};
}

// An upsert: an existing row keeps its place and gets the new config.
std::expected<void, DbError> save_chart_config(Connection& conn, std::int64_t id, std::string_view text) {
  auto st = KREV_TRY(conn.prepare(
      "INSERT INTO chart_configs (chart_id, config) VALUES (?1, ?2) ON CONFLICT(chart_id) DO UPDATE SET config = ?2"));
  st.bind(1, id).bind(2, text);
  KREV_TRY(st.execute());
  return {};
}

// Removes the rows of charts not in `ids` (a JSON array); with no charts at all, every row.
std::expected<void, DbError> prune_chart_configs(Connection& conn, bool no_charts, std::string_view ids) {
  if (no_charts) {
    KREV_TRY(run(conn, "DELETE FROM chart_configs"));
    return {};
  }
  // json_each turns the bound array into rows, so one parameter carries any number of ids: "[3,7]"
  // deletes every chart except 3 and 7.
  auto st = KREV_TRY(conn.prepare("DELETE FROM chart_configs WHERE chart_id NOT IN (SELECT value FROM json_each(?1))"));
  st.bind(1, ids);
  KREV_TRY(st.execute());
  return {};
}

// Upserts each encoded chart while collecting its id, then removes the stored charts that were not
// in the list. The ids must be complete before pruning, since a chart missing from them loses its
// row.
std::expected<void, DbError> write_chart_configs(Connection& conn, const RecordsSnapshot& snap) {
  if (!snap.charts_writable) {
    log()->warn("chart configs kept as stored: this build cannot write them");
    return {};
  }
  std::string ids = "[";
  for (const auto& [id, text] : snap.charts) {
    KREV_TRY(save_chart_config(conn, id, text));
    // A length above 1 means an id already follows the bracket. Ids 3 and 7 grow the text from "["
    // to "[3", "[3,7" and finally "[3,7]".
    if (ids.size() > 1) ids += ',';
    ids += std::to_string(id);
  }
  ids += ']';
  // A chart whose form cannot be written keeps its row; pruning would drop it with the deleted charts.
  if (snap.unencodable_charts == 0) {
    KREV_TRY(prune_chart_configs(conn, snap.charts.empty(), ids));
  } else {
    log()->error("Failed to serialize {} chart configs; their stored rows are kept", snap.unencodable_charts);
  }
  log()->trace("  saved {} chart configs", snap.charts.size());
  return {};
}

std::expected<void, DbError> write_armor_viewer_defaults(Connection& conn,
                                                         const state::armor_viewer::ArmorViewerDefaults& d) {
  // The id is fixed at 1, so each save updates the same row. The numbered parameters appear in
  // both the insert and the update, and each is bound once.
  auto st = KREV_TRY(conn.prepare(
      "INSERT INTO armor_viewer_defaults (id, show_plate_edges, show_waterline, show_zero_mm, armor_opacity, "
      "waterline_opacity, hull_opaque, hull_all_visible, armor_all_visible, show_splash_boxes, show_legend, "
      "legend_collapsed, legend_pos_x, legend_pos_y) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
      "?13) ON CONFLICT(id) DO UPDATE SET show_plate_edges=?1, show_waterline=?2, show_zero_mm=?3, armor_opacity=?4, "
      "waterline_opacity=?5, hull_opaque=?6, hull_all_visible=?7, armor_all_visible=?8, show_splash_boxes=?9, "
      "show_legend=?10, legend_collapsed=?11, legend_pos_x=?12, legend_pos_y=?13"));
  st.bind(1, std::int64_t{d.show_plate_edges})
      .bind(2, std::int64_t{d.show_waterline})
      .bind(3, std::int64_t{d.show_zero_mm})
      .bind(4, static_cast<double>(d.armor_opacity))
      .bind(5, static_cast<double>(d.waterline_opacity))
      .bind(6, std::int64_t{d.hull_opaque})
      .bind(7, std::int64_t{d.hull_all_visible})
      .bind(8, std::int64_t{d.armor_all_visible})
      .bind(9, std::int64_t{d.show_splash_boxes})
      .bind(10, std::int64_t{d.show_legend})
      .bind(11, std::int64_t{d.legend_collapsed});
  // Without a position both columns become NULL, which also clears one stored earlier.
  if (d.legend_pos) {
    st.bind(12, static_cast<double>(d.legend_pos->first)).bind(13, static_cast<double>(d.legend_pos->second));
  } else {
    st.bind_null(12).bind_null(13);
  }
  KREV_TRY(st.execute());
  log()->trace("  saved armor viewer defaults");
  return {};
}

// `text` must hold a value, as it is dereferenced unchecked; callers test it first. The SQL has to
// match the arguments: with a name, ?1 is the name and ?2 the text, and without one ?1 is the
// text.
std::expected<void, DbError> store_text(Connection& conn, std::string_view sql, const std::optional<std::string>& text,
                                        std::optional<std::string_view> name = {}) {
  auto st = KREV_TRY(conn.prepare(sql));
  if (name) {
    st.bind(1, *name).bind(2, std::string_view(*text));
  } else {
    st.bind(1, std::string_view(*text));
  }
  KREV_TRY(st.execute());
  return {};
}

constexpr std::string_view kSaveDock =
    "INSERT INTO dock_layouts (name, layout) VALUES (?1, ?2) ON CONFLICT(name) DO UPDATE SET layout = ?2";

std::expected<void, DbError> save_render_options(Connection& conn, const std::optional<std::string>& text) {
  return store_text(
      conn, "INSERT INTO render_options (id, data) VALUES (1, ?1) ON CONFLICT(id) DO UPDATE SET data = ?1", text);
}

std::expected<void, DbError> write_render_options(Connection& conn, const RecordsSnapshot& records) {
  // When encoding failed, the stored options stay as they were and the save goes on.
  if (records.render_options) {
    KREV_TRY(save_render_options(conn, records.render_options));
  } else {
    log()->error("Failed to serialize render options");
  }
  log()->trace("  saved render options");
  return {};
}

std::expected<void, DbError> write_dock_layouts(Connection& conn, const RecordsSnapshot& records) {
  // The names are the row keys of `dock_layouts`. Changing one here would start a new row and
  // leave the layout stored under the old name behind.
  if (records.stats_dock) {
    KREV_TRY(store_text(conn, kSaveDock, records.stats_dock, "stats"));
  } else {
    log()->error("Failed to serialize stats dock layout");
  }
  if (records.tracker_dock) KREV_TRY(store_text(conn, kSaveDock, records.tracker_dock, "player_tracker"));
  if (records.main_dock) {
    KREV_TRY(store_text(conn, kSaveDock, records.main_dock, "main"));
  } else if (records.main_dock_unencodable) {
    log()->error("Failed to serialize main dock layout");
  }
  log()->trace("  saved dock layouts");
  return {};
}

std::expected<void, DbError> save_mod_manager_info(Connection& conn, const std::optional<std::string>& text) {
  return store_text(conn, "INSERT INTO mod_manager (id, data) VALUES (1, ?1) ON CONFLICT(id) DO UPDATE SET data = ?1",
                    text);
}

std::expected<void, DbError> write_mod_manager_info(Connection& conn, const RecordsSnapshot& records) {
  // As with the render options, a failed encode costs only this record its update, not the whole
  // save.
  if (records.mod_manager) {
    KREV_TRY(save_mod_manager_info(conn, records.mod_manager));
  } else {
    log()->error("Failed to serialize mod manager info");
  }
  log()->trace("  saved mod manager info");
  return {};
}

}  // namespace

// Does not look at `saving_allowed`; that gate is in `save_app_state`, so a direct caller writes
// even while saves are held.
std::expected<void, DbError> write_app_state(const DbPool& pool, const StateContext& context,
                                             bool mark_migration_completed, bool require_every_record) {
  // Taken before the transaction opens, so the encoding does not lengthen the time the database is
  // locked for writing.
  const auto records = snapshot_records(context);
  // Refuses before the database is touched, so what is stored stays whole.
  if (require_every_record && !records.complete()) {
    return std::unexpected(DbError::protocol("the state holds records that this build cannot store yet"));
  }
  // IMMEDIATE takes SQLite's write lock at once, so a competing writer shows up here and not
  // halfway through the tables.
  auto tx = KREV_TRY(pool.begin("BEGIN IMMEDIATE"));
  Connection& conn = tx.connection();

  auto settings = quillhaven_config::settings::write_settings(conn, context.settings_context());
  std::optional<DbError> unencodable;
  if (!settings) {
    // A Protocol error is set aside so that the other tables are still saved; any other kind ends
    // the save before the commit.
    if (settings.error().kind != cfgdb::DbErrorKind::Protocol) return std::unexpected(settings.error());
    unencodable = settings.error();
  }
  KREV_TRY(write_session_stats(conn, records));
  auto tracker =
      KREV_TRY(quillhaven_viewmodel::player_tracker::save_player_tracker(conn, *context.handles.player_tracker));
  KREV_TRY(write_sent_replays(conn, context));
  KREV_TRY(write_chart_configs(conn, records));
  KREV_TRY(write_armor_viewer_defaults(conn, records.armor));

  KREV_TRY(write_render_options(conn, records));
  KREV_TRY(write_dock_layouts(conn, records));
  KREV_TRY(write_mod_manager_info(conn, records));

  // The flag says the stored state is the migrated one, so it commits with it or not at all.
  if (mark_migration_completed) KREV_TRY(cfgdb::upsert_setting(conn, "migration_completed", "true"));
  KREV_TRY(tx.commit());
  // Runs only once the commit has succeeded, so the tracker never treats rolled-back rows as
  // stored.
  tracker.after_commit(*context.handles.player_tracker);
  // The commit stands even though an error is returned: a caller seeing this failure must not
  // conclude that nothing was written.
  if (unencodable) return std::unexpected(*unencodable);
  return {};
}

std::expected<SaveOutcome, DbError> save_app_state(const DbPool& pool, const StateContext& context) {
  // Held is a normal outcome and not an error, so callers must tell it apart from Saved.
  if (!context.saving_allowed->load()) return SaveOutcome::Held;
  // An error returns here and skips the checkpoint, even the settings error that is reported after
  // a successful commit.
  KREV_TRY(write_app_state(pool, context, context.may_mark_migration_completed->load()));
  // Outside the save's transaction: the checkpoint takes a connection of its own.
  quillhaven_config::settings::checkpoint_sealed_credentials(pool, context.settings_context());
  return SaveOutcome::Saved;
}

std::optional<std::filesystem::path> hold_saves_after_failed_load(const DbPool& pool, StateContext& context) {
  // Cleared before the backup is tried, so saves stay held even when the copy fails and the
  // function returns no path.
  context.saving_allowed->store(false);
  auto save_log = krev_core::logging::get("quillhaven::db::save");
  save_log->warn("The stored state did not load completely; this run saves nothing over it");
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::filesystem::path target = pool.path();
  // Appended to the file name without a separator: "app.db" at second 1700000000 becomes
  // "app.db.unloaded-1700000000.bak". A second attempt within the same second finds the name taken
  // and fails.
  target += ".unloaded-" + std::to_string(seconds) + ".bak";
  // The copy holds the same credentials as the database: made owner-only whatever the umask, and never over
  // a file that is already there (which then stays as it is).
  const int created = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (created < 0) {
    // Read errno before anything else, since a later call could overwrite it.
    const std::error_code error(errno, std::system_category());
    save_log->error("Failed to back up the database that did not load: {}: {}", target.string(), error.message());
    return std::nullopt;
  }
  // The umask can strip bits from the mode given to open, so it is set again exactly. The
  // descriptor is closed before SQLite opens the file, because closing it later would drop the
  // POSIX locks SQLite holds there.
  const bool private_mode = ::fchmod(created, 0600) == 0;
  ::close(created);
  auto copied = pool.with_connection([&](Connection& conn) -> std::expected<void, DbError> {
    // Checked before any page is copied, so no credentials reach a file with the wrong mode; the
    // empty file is removed below.
    if (!private_mode) return std::unexpected(DbError::database(SQLITE_PERM, "the copy could not be made owner-only"));
    sqlite3* out = nullptr;
    // The empty file made above becomes the copy; SQLite makes nothing of its own at that name.
    const int opened = sqlite3_open_v2(target.c_str(), &out, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK) {
      // SQLite usually hands back a handle even when opening fails, and it must still be closed.
      // It is null only when memory ran out, and closing null does nothing.
      const std::string message = out ? sqlite3_errmsg(out) : "out of memory";
      sqlite3_close(out);
      return std::unexpected(DbError::database(opened, message));
    }
    // Copies through the open connection and not file by file, so committed pages still in a
    // write-ahead log are included. A failed start leaves its error on the destination handle.
    sqlite3_backup* backup = sqlite3_backup_init(out, "main", conn.handle(), "main");
    // -1 copies all pages in one step. Success is SQLITE_DONE, not SQLITE_OK; a busy or locked
    // database counts as failure and is not retried.
    int rc = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(out);
    if (backup) sqlite3_backup_finish(backup);
    // The text belongs to the connection, so it is copied before the close.
    const std::string message = sqlite3_errmsg(out);
    sqlite3_close(out);
    if (rc != SQLITE_DONE) return std::unexpected(DbError::database(rc, message));
    return {};
  });
  if (!copied) {
    save_log->error("Failed to back up the database that did not load: {}", copied.error().to_string());
    std::error_code ignored;
    // Removes the partial copy so it cannot be mistaken for a backup. The exclusive create above
    // proves that this call made the file.
    std::filesystem::remove(target, ignored);
    return std::nullopt;
  }
  save_log->info("Backed up the database that did not load to {}", target.string());
  return target;
}

}  // namespace quillhaven::db
