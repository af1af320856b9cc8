/*
 * Writes replay index rows to SQLite by two routes. `write_replay_index_rows` upserts one replay
 * at once in three committed steps, while `IndexBatch` queues rows and `flush` writes the queue in
 * one transaction with a savepoint per replay. Both routes share the SQL builders and the `*_on`
 * helpers, which take an open connection and leave transactions to their callers. A match row has
 * to precede its vehicle and record rows, and a battle's rows go once its last record is gone.
 * Committed changes on these routes, and removals, raise a shared generation counter.
 */
#include "quillhaven/task/indexing/replay_index.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/task/directory_scan/listing.hpp"
#include "quillhaven_config/tables/path_text.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quillhaven::task::indexing {
namespace {

using quillhaven_config::db::Connection;
using quillhaven_config::db::DbError;
using quillhaven_config::db::Statement;

// Turns the `DbError` used inside a connection or transaction into the `IndexError` that the
// public functions return.
std::unexpected<IndexError> fail(DbError error) { return std::unexpected(IndexError::from(std::move(error))); }

// The integer overloads below convert to this one, so an absent value becomes SQL NULL in one
// place. NULL matters to the upserts: their COALESCE expressions read it as "this recording has no
// figure".
void bind_optional(Statement& stmt, int index, const std::optional<std::int64_t>& value) {
  if (value) {
    stmt.bind(index, *value);
  } else {
    stmt.bind_null(index);
  }
}
// SQLite integers are signed 64-bit, so the bits are kept and the upper half of the range is
// stored as negative numbers: 18446744073709551615 goes in as -1. A reader has to cast back, and
// ordering in SQL follows the signed value.
void bind_optional(Statement& stmt, int index, const std::optional<std::uint64_t>& value) {
  bind_optional(stmt, index, value ? std::optional<std::int64_t>(static_cast<std::int64_t>(*value)) : std::nullopt);
}
// Widening to 64 bits keeps the whole unsigned range positive, so 4294967295 is stored as itself.
void bind_optional(Statement& stmt, int index, const std::optional<std::uint32_t>& value) {
  bind_optional(stmt, index, value ? std::optional<std::int64_t>(*value) : std::nullopt);
}
void bind_optional(Statement& stmt, int index, const std::optional<std::int32_t>& value) {
  bind_optional(stmt, index, value ? std::optional<std::int64_t>(*value) : std::nullopt);
}
// Three states reach the column: 1, 0, or NULL when the answer is unknown. `bind_flag` is for
// plain bools, which have no unknown state.
void bind_optional(Statement& stmt, int index, const std::optional<bool>& value) {
  bind_optional(stmt, index, value ? std::optional<std::int64_t>(*value ? 1 : 0) : std::nullopt);
}
void bind_optional(Statement& stmt, int index, const std::optional<double>& value) {
  if (value) {
    stmt.bind(index, *value);
  } else {
    stmt.bind_null(index);
  }
}
void bind_optional(Statement& stmt, int index, const std::optional<std::string>& value) {
  if (value) {
    stmt.bind(index, std::string_view(*value));
  } else {
    stmt.bind_null(index);
  }
}
void bind_flag(Statement& stmt, int index, bool value) { stmt.bind(index, std::int64_t{value ? 1 : 0}); }

// The assignments of an upsert's DO UPDATE, in order.
using Assignments = std::vector<std::pair<std::string_view, std::string>>;

// "SET a=x, b=y" for the plain upsert. The batch adds " WHERE a IS NOT x OR b IS NOT y": a row that would
// come out the same is left alone, so the triggers that keep the search summaries do not run for it; they
// would compute the summary they already hold.
std::string update_clause(const Assignments& set, bool skip_unchanged) {
  // Columns and values are pasted into the SQL as they are, so `set` may hold only fixed column
  // names and parameter expressions from this file, with the data itself going through binds. The
  // list must not be empty, or the clause would be malformed.
  std::string sql;
  for (const auto& [column, value] : set) {
    if (!sql.empty()) sql += ", ";
    sql += column;
    sql += '=';
    sql += value;
  }
  if (!skip_unchanged) return sql;
  sql += " WHERE ";
  bool first = true;
  for (const auto& [column, value] : set) {
    if (!first) sql += " OR ";
    first = false;
    sql += column;
    // IS NOT rather than `<>`, because `<>` yields NULL when either side is NULL and a change from
    // NULL to 50 would go unseen. `damage IS NOT ?15` is true for that change and false for NULL
    // against NULL.
    sql += " IS NOT ";
    sql += value;
  }
  return sql;
}

// A result column set from `param`, or kept where it already holds a value.
std::pair<std::string_view, std::string> kept_or_set(std::string_view column, std::string_view param, bool kept) {
  return {column, kept ? "COALESCE(" + std::string(column) + ", " + std::string(param) + ")" : std::string(param)};
}

// A player's figure shared by every recording of the battle: another recording's value stays where this one
// has none (a recording without results), or everywhere when this one's are not to be trusted.
std::pair<std::string_view, std::string> shared_figure(std::string_view column, std::string_view param, bool kept) {
  if (kept) return kept_or_set(column, param, true);
  return {column, "COALESCE(" + std::string(param) + ", " + std::string(column) + ")"};
}

// The numbers ?1 to ?8 are used in the VALUES list and again in the update, so `match_on` binds
// each value once. `arena_id` is the conflict key and therefore has no assignment. Without
// `overwrite_derived`, a `game_mode_id` already stored is kept and only a NULL one is filled in.
std::string match_sql(bool overwrite_derived, bool skip_unchanged) {
  const Assignments set = {
      {"timestamp", "?2"},    {"map", "?3"},
      {"game_mode", "?4"},    {"game_mode_id", overwrite_derived ? "?5" : "COALESCE(game_mode_id, ?5)"},
      {"game_type", "?6"},    {"match_group", "?7"},
      {"version_build", "?8"}};
  return "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_mode_id, game_type, match_group, "
         "version_build) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(arena_id) DO UPDATE SET " +
         update_clause(set, skip_unchanged);
}

// The assignments skip ?1, ?2 and ?6, the three parts of the conflict key. The numbers must stay
// in step with `bind_vehicle`, and a new column needs a place in the column list, the VALUES list,
// the assignments and the binds.
std::string vehicle_sql(bool overwrite_derived, ConstantsFit fit, bool skip_unchanged) {
  // With mismatched constants the figures of this recording may fill gaps but not replace what is
  // stored. The descriptive columns are assigned either way.
  const bool keep = fit == ConstantsFit::Mismatched;
  const Assignments set = {{"player_name", "?3"},
                           {"clan", "?4"},
                           {"realm", "?5"},
                           {"ship_index", "?7"},
                           {"ship_name", "?8"},
                           {"nation", "?9"},
                           {"species", "?10"},
                           {"tier", "?11"},
                           {"relation", "?12"},
                           {"division_id", "?13"},
                           {"survived", "?14"},
                           shared_figure("damage", "?15", keep),
                           shared_figure("kills", "?16", keep),
                           shared_figure("spotting", "?17", keep),
                           shared_figure("potential", "?18", keep),
                           shared_figure("received", "?19", keep),
                           shared_figure("pr", "?20", keep || !overwrite_derived),
                           {"is_test_ship", "?21"},
                           {"disconnected", "?22"},
                           {"is_stream_sniper", "?23"},
                           {"sniper_twitch_login", "?24"}};
  return "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, realm, ship_id, ship_index, "
         "ship_name, nation, species, tier, relation, division_id, survived, damage, kills, spotting, potential, "
         "received, pr, is_test_ship, disconnected, is_stream_sniper, sniper_twitch_login) VALUES "
         "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22,?23,?24) "
         "ON CONFLICT(arena_id, account_id, ship_id) DO UPDATE SET " +
         update_clause(set, skip_unchanged);
}

// The conflict key is the file, `source_id` with `replay_path`, not the battle. That is why
// `arena_id` is among the assignments here: a file that comes to hold another battle has its
// record moved to it. The `self_` figures belong to this one file, so with matching constants a
// NULL clears them instead of keeping the old number, except `self_pr`, which also needs
// `overwrite_derived` to be replaced.
std::string record_sql(bool overwrite_derived, ConstantsFit fit, bool skip_unchanged) {
  // Under a mismatch `results_available` can go from 0 to 1 but not back, in line with the figures
  // that are kept. Its expression is in parentheses because `update_clause` may put it after IS
  // NOT, which binds tighter than OR.
  const bool keep = fit == ConstantsFit::Mismatched;
  const Assignments set = {{"arena_id", "?1"},
                           {"file_mtime", "?4"},
                           {"outcome", "?5"},
                           {"self_account_id", "?6"},
                           {"self_ship_id", "?7"},
                           {"self_survived", "?8"},
                           kept_or_set("self_damage", "?9", keep),
                           kept_or_set("self_kills", "?10", keep),
                           kept_or_set("self_pr", "?11", keep || !overwrite_derived),
                           {"results_available", keep ? "(results_available OR ?12)" : "?12"},
                           {"indexed_at", "?13"}};
  return "INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, "
         "self_ship_id, self_survived, self_damage, self_kills, self_pr, results_available, indexed_at) VALUES "
         "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13) ON CONFLICT(source_id, replay_path) DO UPDATE SET " +
         update_clause(set, skip_unchanged);
}

// Positions follow the ?N numbers in `vehicle_sql`, not the order of the update list. Text fields
// that are not optional are bound even when empty, so they replace the stored text with an empty
// one rather than with NULL.
void bind_vehicle(Statement& stmt, const IndexedVehicleRow& v) {
  stmt.bind(1, static_cast<std::int64_t>(v.arena_id));
  stmt.bind(2, static_cast<std::int64_t>(v.account_id));
  stmt.bind(3, std::string_view(v.player_name));
  stmt.bind(4, std::string_view(v.clan));
  bind_optional(stmt, 5, v.realm);
  stmt.bind(6, static_cast<std::int64_t>(v.ship_id));
  stmt.bind(7, std::string_view(v.ship_index));
  stmt.bind(8, std::string_view(v.ship_name));
  stmt.bind(9, std::string_view(v.nation));
  stmt.bind(10, std::string_view(v.species));
  stmt.bind(11, std::int64_t{v.tier});
  stmt.bind(12, std::string_view(v.relation));
  bind_optional(stmt, 13, v.division_id);
  bind_optional(stmt, 14, v.survived);
  bind_optional(stmt, 15, v.damage);
  bind_optional(stmt, 16, v.kills);
  bind_optional(stmt, 17, v.spotting);
  bind_optional(stmt, 18, v.potential);
  bind_optional(stmt, 19, v.received);
  bind_optional(stmt, 20, v.pr);
  bind_flag(stmt, 21, v.is_test_ship);
  bind_flag(stmt, 22, v.disconnected);
  bind_optional(stmt, 23, v.is_stream_sniper);
  bind_optional(stmt, 24, v.sniper_twitch_login);
}

}  // namespace

namespace {

// Both ends of the range count, as BETWEEN is inclusive. An error part way through returns the
// error alone, without the rows read so far.
std::expected<std::vector<TwitchObservation>, DbError> twitch_observations_on(Connection& conn, std::int64_t start,
                                                                              std::int64_t end) {
  std::vector<TwitchObservation> out;
  auto stmt = KREV_TRY(conn.prepare("SELECT login, seen_at FROM twitch_observation WHERE seen_at BETWEEN ?1 AND ?2"));
  stmt.bind(1, start).bind(2, end);
  while (KREV_TRY(stmt.step())) {
    // SQLite does not hold a column to its declared type and converts on reading, so a wrong value
    // would come out as a plausible one. Checking the type first turns it into an error. NULL is
    // refused here too.
    if (stmt.column_type(0) != quillhaven_config::db::ColumnType::Text) {
      return std::unexpected(DbError::column_decode("login", "mismatched types; expected TEXT"));
    }
    if (stmt.column_type(1) != quillhaven_config::db::ColumnType::Integer) {
      return std::unexpected(DbError::column_decode("seen_at", "mismatched types; expected INTEGER"));
    }
    auto login = KREV_TRY(stmt.get_text("login"));
    out.push_back({std::move(login).value_or(std::string()), stmt.column_int64(1)});
  }
  return out;
}

}  // namespace

// For callers outside a batch: it borrows a connection from the pool for the one query.
// `IndexBatch::flush` uses `twitch_observations_on` directly, because it already holds a
// connection inside its transaction.
std::expected<std::vector<TwitchObservation>, IndexError> twitch_observations_between(const DbPool& pool,
                                                                                      std::int64_t start,
                                                                                      std::int64_t end) {
  auto read = pool.with_connection([&](Connection& conn) { return twitch_observations_on(conn, start, end); });
  if (!read) return fail(std::move(read.error()));
  return std::move(*read);
}

namespace {

// Runs one upsert on the connection it is given. Inside a batch it is covered by the replay's
// savepoint; from `upsert_indexed_match` it stands alone.
std::expected<void, DbError> match_on(Connection& conn, const IndexedMatchRow& row, bool overwrite_derived,
                                      bool skip_unchanged) {
  auto stmt = KREV_TRY(conn.prepare(match_sql(overwrite_derived, skip_unchanged)));
  stmt.bind(1, static_cast<std::int64_t>(row.arena_id));
  stmt.bind(2, row.timestamp);
  stmt.bind(3, std::string_view(row.map));
  stmt.bind(4, std::string_view(row.game_mode));
  bind_optional(stmt, 5, row.game_mode_id);
  stmt.bind(6, std::string_view(row.game_type));
  stmt.bind(7, std::string_view(row.match_group));
  bind_optional(stmt, 8, row.version_build);
  KREV_TRY(stmt.execute());
  return {};
}

// Adds or updates the rows it is given and deletes none, so an empty span changes nothing. Two
// rows with the same battle, account and ship fall on one stored row, the later one merged over
// the earlier by the rules in `vehicle_sql`.
std::expected<void, DbError> vehicles_on(Connection& conn, std::span<const IndexedVehicleRow> vehicles,
                                         bool overwrite_derived, ConstantsFit constants_fit, bool skip_unchanged) {
  const std::string sql = vehicle_sql(overwrite_derived, constants_fit, skip_unchanged);
  for (const auto& vehicle : vehicles) {
    // Prepared once and handed back by the connection's statement cache for every further row.
    auto stmt = KREV_TRY(conn.prepare(sql));
    bind_vehicle(stmt, vehicle);
    KREV_TRY(stmt.execute());
  }
  return {};
}

// A battle that no recording holds any more goes with its players; one still recorded elsewhere stays.
std::expected<void, DbError> drop_if_unrecorded(Connection& conn, std::int64_t arena) {
  // Vehicles go before the match they reference. Both statements look for a remaining record
  // across all sources, so this has to run after the record itself was deleted or moved; before
  // that, the record would still hold the battle in place.
  for (const char* sql : {"DELETE FROM indexed_vehicle WHERE arena_id = ?1 AND NOT EXISTS (SELECT 1 FROM "
                          "replay_record WHERE arena_id = ?1)",
                          "DELETE FROM indexed_match WHERE arena_id = ?1 AND NOT EXISTS (SELECT 1 FROM "
                          "replay_record WHERE arena_id = ?1)"}) {
    auto orphan = KREV_TRY(conn.prepare(sql));
    orphan.bind(1, arena);
    KREV_TRY(orphan.execute());
  }
  return {};
}

// Gives the battle stored for this file, or an empty optional when the file has no record. The
// result is the signed form of the id, so compare it with an `arena_id` cast the same way.
std::expected<std::optional<std::int64_t>, DbError> recorded_arena(Connection& conn, SourceId source,
                                                                   std::string_view path) {
  auto find = KREV_TRY(conn.prepare("SELECT arena_id FROM replay_record WHERE source_id = ?1 AND replay_path = ?2"));
  find.bind(1, source.value).bind(2, path);
  if (!KREV_TRY(find.step())) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(find.column_int64(0));
}

// Needs a transaction or savepoint around it, because the upsert and the clean-up of the former
// battle must land together.
std::expected<void, DbError> record_on(Connection& conn, const ReplayIndexRows& rows, bool overwrite_derived,
                                       ConstantsFit constants_fit, bool skip_unchanged) {
  // The same text form is the key in `recorded_arena`, in `remove_replay_records` and in the
  // watcher's set of indexed paths. Another conversion would make a known file look new.
  const std::string path = quillhaven_config::tables::path_to_text(rows.replay_path);
  // A file that now holds another battle takes its record along; the battle it held keeps its rows only
  // while another recording holds it.
  const std::optional<std::int64_t> before = KREV_TRY(recorded_arena(conn, rows.source_id, path));
  auto stmt = KREV_TRY(conn.prepare(record_sql(overwrite_derived, constants_fit, skip_unchanged)));
  stmt.bind(1, static_cast<std::int64_t>(rows.arena_id));
  stmt.bind(2, rows.source_id.value);
  stmt.bind(3, std::string_view(path));
  bind_optional(stmt, 4, rows.file_mtime);
  stmt.bind(5, quillhaven_viewmodel::index_record::outcome_text(rows.outcome));
  bind_optional(stmt, 6, rows.self_account_id);
  bind_optional(stmt, 7, rows.self_ship_id);
  bind_optional(stmt, 8, rows.self_survived);
  bind_optional(stmt, 9, rows.self_damage);
  bind_optional(stmt, 10, rows.self_kills);
  bind_optional(stmt, 11, rows.self_pr);
  bind_flag(stmt, 12, rows.results_available);
  stmt.bind(13, rows.indexed_at.seconds);
  KREV_TRY(stmt.execute());
  // `before` was read ahead of the upsert, which overwrites it. If the file held battle 7 and now
  // holds 9, its record already points to 9 here, so the rows of 7 go unless some other record
  // names 7. A first-time file has no `before` and skips this.
  if (before && *before != static_cast<std::int64_t>(rows.arena_id)) KREV_TRY(drop_if_unrecorded(conn, *before));
  return {};
}

}  // namespace

// One statement needs no explicit transaction. `skip_unchanged` is false, so an existing row is
// written again even if nothing differs.
std::expected<void, IndexError> upsert_indexed_match(const DbPool& pool, const IndexedMatchRow& row,
                                                     bool overwrite_derived) {
  auto done = pool.with_connection([&](Connection& conn) { return match_on(conn, row, overwrite_derived, false); });
  if (!done) return fail(std::move(done.error()));
  return {};
}

// The vehicles land together or not at all. Their match row must already be stored.
std::expected<void, IndexError> upsert_indexed_vehicles(const DbPool& pool, std::span<const IndexedVehicleRow> vehicles,
                                                        bool overwrite_derived, ConstantsFit constants_fit) {
  auto tx = pool.begin();
  if (!tx) return fail(std::move(tx.error()));
  // Rolled back when dropped on an error.
  if (auto done = vehicles_on(tx->connection(), vehicles, overwrite_derived, constants_fit, false); !done) {
    return fail(std::move(done.error()));
  }
  if (auto committed = tx->commit(); !committed) return fail(std::move(committed.error()));
  return {};
}

std::expected<void, IndexError> upsert_replay_record(const DbPool& pool, const ReplayIndexRows& rows,
                                                     bool overwrite_derived, ConstantsFit constants_fit) {
  // The record and the battle it may leave behind change together.
  auto tx = pool.begin("BEGIN IMMEDIATE");
  if (!tx) return fail(std::move(tx.error()));
  if (auto done = record_on(tx->connection(), rows, overwrite_derived, constants_fit, false); !done) {
    return fail(std::move(done.error()));
  }
  if (auto committed = tx->commit(); !committed) return fail(std::move(committed.error()));
  return {};
}

namespace {
// Raised after a commit, so a reader that sees a new number finds the rows behind it in the
// database. The number is good for comparing with an earlier one; the size of a step says nothing
// about which rows changed.
std::atomic<std::uint64_t> index_generation{0};
}  // namespace

// The acquire load pairs with the releasing increments, so a caller that sees a raised number also
// sees what the writer did before raising it.
std::uint64_t replay_index_generation() { return index_generation.load(std::memory_order_acquire); }

// The three steps commit one after another, and the first failure ends the call with its error.
// The generation moves only once the record, the last step, is in. The `upsert_` functions called
// on their own do not move it.
std::expected<void, IndexError> write_replay_index_rows(const DbPool& pool, const ReplayIndexRows& rows,
                                                        bool overwrite_derived, ConstantsFit constants_fit) {
  // The match goes first: the vehicle and record rows reference it.
  KREV_TRY(upsert_indexed_match(pool, rows.match_row, overwrite_derived));
  KREV_TRY(upsert_indexed_vehicles(pool, rows.vehicles, overwrite_derived, constants_fit));
  auto written = upsert_replay_record(pool, rows, overwrite_derived, constants_fit);
  if (written) index_generation.fetch_add(1, std::memory_order_acq_rel);
  return written;
}

// One transaction covers the whole list: an error on any path leaves the earlier ones in place
// too, and the generation unchanged. The count returned is of records really deleted; a path
// without a record is passed over, and so is the second mention of a repeated path.
std::expected<std::size_t, IndexError> remove_replay_records(const DbPool& pool, SourceId source,
                                                             std::span<const std::string> paths) {
  if (paths.empty()) return std::size_t{0};
  auto tx = pool.begin("BEGIN IMMEDIATE");
  if (!tx) return fail(std::move(tx.error()));
  Connection& conn = tx->connection();
  std::size_t removed = 0;
  // The work sits in a lambda called on the spot so that KREV_TRY returns a `DbError` from it,
  // which is then converted once by `fail`.
  auto done = [&]() -> std::expected<void, DbError> {
    for (const auto& path : paths) {
      // Looked up before the delete, since the record is what tells which battle may be left
      // without a recording.
      const std::optional<std::int64_t> arena = KREV_TRY(recorded_arena(conn, source, path));
      if (!arena) continue;
      auto remove = KREV_TRY(conn.prepare("DELETE FROM replay_record WHERE source_id = ?1 AND replay_path = ?2"));
      remove.bind(1, source.value).bind(2, std::string_view(path));
      KREV_TRY(remove.execute());
      ++removed;
      KREV_TRY(drop_if_unrecorded(conn, *arena));
    }
    return {};
  }();
  if (!done) return fail(std::move(done.error()));
  if (auto committed = tx->commit(); !committed) return fail(std::move(committed.error()));
  if (removed > 0) index_generation.fetch_add(removed, std::memory_order_acq_rel);
  return removed;
}

// Brings both the database and the caller's `indexed` set in line with the folder. Failure is
// logged and not returned.
void forget_gone_replays(const DbPool& pool, SourceId source, const std::filesystem::path& folder,
                         std::unordered_set<std::string>& indexed, bool mass_removal) {
  const std::vector<std::string> gone =
      directory_scan::gone_replay_paths(folder, indexed, directory_scan::GoneRule{{}, mass_removal});
  if (gone.empty()) return;
  const auto log = krev_core::logging::get("quillhaven::replay_index");
  if (auto removed = remove_replay_records(pool, source, gone); !removed) {
    log->warn("failed to remove {} replay(s) gone from {}: {}", gone.size(), folder.string(),
              removed.error().to_string());
    return;
  }
  log->info("removed {} replay(s) gone from {} from the index", gone.size(), folder.string());
  // Reached only after the removal was committed. On a failure `indexed` keeps the paths, so it
  // still agrees with the records in the database.
  for (const auto& path : gone) indexed.erase(path);
}

namespace {

// Every batch alive, for the write as the program ends. A batch leaves it before it is destroyed, and that
// waits for a write under way.
struct LiveBatches {
  std::mutex mutex;
  std::vector<IndexBatch*> batches;
};
// Built on first use, which is thread-safe for a local static. A batch's constructor calls this
// before it finishes, so the list outlives even a batch with static lifetime.
LiveBatches& live_batches() {
  static LiveBatches live;
  return live;
}

}  // namespace

IndexBatch::IndexBatch(DbPool pool, Limits limits) : pool_(std::move(pool)), limits_(limits) {
  // A limit of 0 would make an empty queue count as full. The held limit is raised to at least one
  // batch: with 50 replays to a batch and 10 held, `drop_past_held` would cut the queue to 10 and
  // the size limit would never be reached.
  if (limits_.max_replays == 0) limits_.max_replays = 1;
  limits_.max_held = std::max(limits_.max_held, limits_.max_replays);
  LiveBatches& live = live_batches();
  std::lock_guard lock(live.mutex);
  // Registered last, when the members are ready, because `write_queued_index_rows` may use the
  // batch from another thread as soon as it is listed.
  live.batches.push_back(this);
}

// Takes the batch off the list and writes nothing, so rows still queued go with it unless `flush`
// or `write_queued_index_rows` ran first.
IndexBatch::~IndexBatch() {
  LiveBatches& live = live_batches();
  std::lock_guard lock(live.mutex);
  std::erase(live.batches, this);
}

// Holds the list's mutex throughout, which keeps the batches alive while they are written. Locks
// are taken in the order list, `write_mutex_`, `mutex_`; creating or destroying a batch from
// inside a flush would deadlock here.
std::size_t write_queued_index_rows() {
  LiveBatches& live = live_batches();
  std::lock_guard lock(live.mutex);
  const auto log = krev_core::logging::get("quillhaven::replay_index");
  std::size_t written = 0;
  for (IndexBatch* batch : live.batches) {
    // `pending` includes rows another thread is writing right now. In that case `flush` waits for
    // that write to end and then takes whatever is left, possibly nothing.
    if (batch->pending() == 0) continue;
    auto flushed = batch->flush();
    if (!flushed) {
      log->warn("failed to write the index rows of {} replays as the program ends: {}", batch->pending(),
                flushed.error().to_string());
      // A batch that cannot be written does not keep the others from their turn. Its rows are back
      // in the queue by now, so the count in the warning includes them.
      continue;
    }
    for (const auto& [path, error] : flushed->failed) {
      log->warn("failed to index replay {}: {}", path.string(), error.to_string());
    }
    written += flushed->written;
  }
  return written;
}

// Returns true when a flush is due by size or age; nothing is written here. The caller waits on
// `mutex_` only, not on a database write under way.
bool IndexBatch::add(ReplayIndexRows rows, bool overwrite_derived, ConstantsFit constants_fit) {
  std::lock_guard lock(mutex_);
  // The age limit counts from the first row put into an empty queue, not from the latest, so a
  // steady trickle of replays cannot put the write off.
  if (queued_.empty()) oldest_ = std::chrono::steady_clock::now();
  queued_.push_back(Entry{std::move(rows), overwrite_derived, constants_fit});
  drop_past_held();
  return queued_.size() >= limits_.max_replays || std::chrono::steady_clock::now() - oldest_ >= limits_.max_age;
}

// The caller holds `mutex_`. Rows being written count towards the limit but cannot be dropped:
// with 100 allowed, 40 being written and 61 queued, the total is 101 and the oldest queued replay
// goes.
void IndexBatch::drop_past_held() {
  // Only while the database refuses writes does the queue grow past a batch; its oldest replays go first and
  // are indexed again at the next start.
  while (!queued_.empty() && queued_.size() + writing_ > limits_.max_held) {
    krev_core::logging::get("quillhaven::replay_index")
        ->warn("dropping the index rows of replay {}: {} replays wait for the database",
               queued_.front().rows.replay_path.string(), queued_.size() + writing_);
    queued_.pop_front();
    ++lost_;
  }
}

// The same test as the result of `add`, for a caller that has nothing to add. The empty check
// comes first because `oldest_` is out of date while nothing is queued.
bool IndexBatch::due() const {
  std::lock_guard lock(mutex_);
  return !queued_.empty() &&
         (queued_.size() >= limits_.max_replays || std::chrono::steady_clock::now() - oldest_ >= limits_.max_age);
}

// Rows taken by `flush` still count until they are committed or put back, so zero means nothing is
// waiting or half written.
std::size_t IndexBatch::pending() const {
  std::lock_guard lock(mutex_);
  return queued_.size() + writing_;
}

// Counts replays dropped for want of room and replays the database refused one by one in a flush.
std::size_t IndexBatch::lost() const {
  std::lock_guard lock(mutex_);
  return lost_;
}

// True hands the caller the duty to run `flush` and then `background_flush_ended`, also when the
// flush fails; otherwise the next claim may wait for ever. At most one claim is open at a time.
bool IndexBatch::claim_background_flush() {
  std::unique_lock lock(mutex_);
  // A claimed flush that has not yet taken the queue will carry the newest rows as well, so a
  // second one is not needed. Once the queue was taken, later rows need a flush of their own, and
  // the caller waits for the current one to end.
  if (background_ && !background_taken_) return false;
  background_idle_.wait(lock, [&] { return !background_; });
  // Checked after the wait, which lets go of the mutex: another flush may have emptied the queue
  // meanwhile.
  if (queued_.empty()) return false;
  background_ = true;
  background_taken_ = false;
  return true;
}

void IndexBatch::background_flush_ended() {
  {
    std::lock_guard lock(mutex_);
    background_ = false;
  }
  // Notified after the mutex is released, so a woken claimer does not run straight into it.
  background_idle_.notify_all();
}

// Puts a failed batch back ahead of the replays queued since, with its own start time, so order
// and age are as if it had not been taken. Locks `mutex_` itself, so the caller must not hold it.
void IndexBatch::requeue(std::deque<Entry> batch, std::chrono::steady_clock::time_point oldest) {
  std::lock_guard lock(mutex_);
  // Cleared before `drop_past_held` runs, or the returned rows would count twice: 3 put back
  // beside 2 queued would come to 8 instead of 5.
  writing_ = 0;
  for (auto& entry : queued_) batch.push_back(std::move(entry));
  queued_ = std::move(batch);
  oldest_ = oldest;
  drop_past_held();
}

// Has two kinds of failure. An error of the transaction itself puts the whole batch back and is
// returned; an error in one replay undoes that replay, lists it in `failed` without queueing it
// again, and lets the rest commit. An empty queue gives a result with nothing written.
std::expected<IndexBatch::Flushed, IndexError> IndexBatch::flush() {
  // One write at a time, while `mutex_` is held just long enough to take the queue, so `add` does
  // not wait for the database. The transaction is declared later and so ends first: a rollback is
  // over before the next flush may start.
  std::lock_guard write_lock(write_mutex_);
  Flushed flushed;
  // The queue is taken whole, so that replays queued while this batch is written wait for the next.
  std::deque<Entry> batch;
  std::chrono::steady_clock::time_point oldest;
  {
    std::lock_guard lock(mutex_);
    if (queued_.empty()) return flushed;
    batch.swap(queued_);
    writing_ = batch.size();
    oldest = oldest_;
    // Set by whichever flush takes the queue, claimed or not. From here on
    // `claim_background_flush` no longer counts on the claimed flush for new rows.
    background_taken_ = true;
  }
  // Moves the batch away, so neither it nor an `entry` may be touched afterwards; each use returns
  // at once.
  const auto failed = [&](DbError error) {
    requeue(std::move(batch), oldest);
    return fail(std::move(error));
  };
  // IMMEDIATE takes the write lock up front: a second writer makes the begin wait (and fail after the busy
  // time-out) rather than a statement half way through the batch.
  auto tx = pool_.begin("BEGIN IMMEDIATE");
  if (!tx) return failed(std::move(tx.error()));
  Connection& conn = tx->connection();
  for (Entry& entry : batch) {
    const auto [start, end] = sniper_window(entry.rows.match_row.timestamp);
    // Done before `vehicles_on`, which writes the vehicles as they stand at that point. A failed
    // lookup is logged and the replay is still written, with the marks it came with.
    if (auto observations = twitch_observations_on(conn, start, end)) {
      mark_stream_snipers(entry.rows.vehicles, *observations);
    } else {
      krev_core::logging::get("quillhaven::replay_index")
          ->warn("failed to fetch twitch observations for sniper detection: {}",
                 IndexError::from(std::move(observations.error())).to_string());
    }
    if (auto opened = conn.execute("SAVEPOINT index_replay"); !opened) return failed(std::move(opened.error()));
    auto written = [&]() -> std::expected<void, DbError> {
      // The match goes first: the vehicle and record rows reference it.
      KREV_TRY(match_on(conn, entry.rows.match_row, entry.overwrite_derived, true));
      KREV_TRY(vehicles_on(conn, entry.rows.vehicles, entry.overwrite_derived, entry.constants_fit, true));
      return record_on(conn, entry.rows, entry.overwrite_derived, entry.constants_fit, true);
    }();
    if (!written) {
      // ROLLBACK TO undoes this replay's rows but leaves the savepoint open, so the RELEASE below
      // is needed after success and failure alike. Without it the savepoints would pile up, one
      // inside the other.
      if (auto undone = conn.execute("ROLLBACK TO index_replay"); !undone) return failed(std::move(undone.error()));
      flushed.failed.emplace_back(entry.rows.replay_path, IndexError::from(std::move(written.error())));
    }
    if (auto released = conn.execute("RELEASE index_replay"); !released) return failed(std::move(released.error()));
  }
  if (auto committed = tx->commit(); !committed) return failed(std::move(committed.error()));
  // With 40 replays taken and 2 refused, 38 count as written and raise the generation by 38, and
  // `lost_` grows by 2.
  flushed.written = batch.size() - flushed.failed.size();
  {
    std::lock_guard lock(mutex_);
    writing_ = 0;
    lost_ += flushed.failed.size();
  }
  if (flushed.written > 0) index_generation.fetch_add(flushed.written, std::memory_order_acq_rel);
  return flushed;
}

}  // namespace quillhaven::task::indexing
