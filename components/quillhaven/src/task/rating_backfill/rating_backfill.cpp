/*
 * Finds index rows that have damage but no personal rating, rates them from the expected values
 * and writes the ratings back. A run reads two result sets into one list of rows, turns the
 * rateable ones into updates and applies those in a single transaction. The expected-values lock
 * is held only to check and to calculate, not across the database reads and writes. The run is
 * started on the runtime at most once per flag, and its outcome goes to the log.
 */
#include "quillhaven/task/rating_backfill/rating_backfill.hpp"

#include "krev_core/logging.hpp"
#include "krev_replay_insights/expected_values/expected_values.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_viewmodel/index_record/index_record.hpp"

#include <spdlog/spdlog.h>

#include <array>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace quillhaven::task::rating_backfill {
namespace {

namespace ev = krev_replay_insights::expected_values;
using quillhaven_config::db::DbError;
using quillhaven_config::db::Statement;

// The NOT NULL filters match what the reader requires of a record, so ship and damage do not fail
// it as NULL. Outcome and kills are not filtered and may still be NULL.
constexpr std::string_view kRecordsMissing =
    "SELECT record_id, self_ship_id, self_damage, self_kills, outcome FROM replay_record WHERE self_pr IS NULL AND "
    "self_ship_id IS NOT NULL AND self_damage IS NOT NULL";

// One replay record of the battle speaks for it (one with a file time first, then the newest). A vehicle won
// when its side won: the record's outcome for the recorder's side, the opposite for the other side. The
// recorder's side is the relation the vehicle rows give the recorder (self when the recorder has no row).
constexpr std::string_view kVehiclesMissing =
    "SELECT v.arena_id, v.account_id, v.ship_id, v.damage, v.kills, v.relation, rr.outcome AS outcome, "
    "(SELECT sv.relation FROM indexed_vehicle sv WHERE sv.arena_id = rr.arena_id AND sv.account_id = "
    "rr.self_account_id LIMIT 1) AS recorder_relation FROM indexed_vehicle v LEFT JOIN replay_record rr ON "
    "rr.record_id = (SELECT r2.record_id FROM replay_record r2 WHERE r2.arena_id = v.arena_id ORDER BY "
    "(r2.file_mtime IS NOT NULL) DESC, r2.indexed_at DESC LIMIT 1) WHERE v.pr IS NULL AND v.damage IS NOT NULL";

// The IS NULL guard keeps a rating that was stored after the rows were read; such a row adds
// nothing to the affected count. The vehicle statement below has the same guard.
constexpr std::string_view kUpdateRecord =
    "UPDATE replay_record SET self_pr = ?1 WHERE record_id = ?2 AND self_pr IS NULL";
constexpr std::string_view kUpdateVehicle =
    "UPDATE indexed_vehicle SET pr = ?1 WHERE arena_id = ?2 AND account_id = ?3 AND ship_id = ?4 AND pr IS NULL";

std::unexpected<IndexError> fail(DbError error) { return std::unexpected(IndexError::from(std::move(error))); }

// Separates a failed read from a NULL: the outer expected carries the read error, the inner
// optional the missing value. A NULL becomes a decode error that names the column, so a missing id
// stops the scan instead of passing as 0.
std::expected<std::int64_t, DbError> required_i64(const Statement& row, std::string_view column) {
  auto value = row.get_i64(column);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(DbError::column_decode(std::string(column), "unexpected NULL"));
  return **value;
}

// Holds one connection for the whole scan and steps until no row is left. The first error from
// acquiring, preparing, stepping or read_row ends the scan and is returned. An empty result set is
// a success in which read_row is not called.
template <class ReadRow>
std::expected<void, DbError> for_each_row(const DbPool& pool, std::string_view sql, ReadRow read_row) {
  auto conn = pool.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto stmt = (*conn)->prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  while (true) {
    auto more = stmt->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    if (auto read = read_row(*stmt); !read) return std::unexpected(read.error());
  }
}

}  // namespace

// Gathers the records first, then the vehicles, into one list. An error in either scan discards
// what was gathered, so the caller gets both sets or an error.
std::expected<std::vector<RatingBackfillRow>, IndexError> rows_missing_personal_rating(const DbPool& pool) {
  std::vector<RatingBackfillRow> rows;
  auto records = for_each_row(pool, kRecordsMissing, [&](const Statement& row) -> std::expected<void, DbError> {
    const auto damage = KREV_TRY(required_i64(row, "self_damage"));
    // Returning success here skips the row and goes on with the next one. The check must come
    // before the cast to unsigned, which would turn -1 into 18446744073709551615.
    if (damage < 0) return {};
    const auto outcome = KREV_TRY(row.get_text("outcome"));
    const auto record_id = KREV_TRY(required_i64(row, "record_id"));
    const auto ship_id = KREV_TRY(required_i64(row, "self_ship_id"));
    const auto kills = KREV_TRY(row.get_i64("self_kills"));
    // Missing kills count as 0, and only the exact text "win" counts as won; a NULL or any other
    // outcome is rated as not won.
    rows.push_back({RecordTarget{record_id}, static_cast<std::uint64_t>(ship_id), static_cast<std::uint64_t>(damage),
                    kills.value_or(0), outcome && *outcome == "win"});
    return {};
  });
  if (!records) return fail(records.error());
  auto vehicles = for_each_row(pool, kVehiclesMissing, [&](const Statement& row) -> std::expected<void, DbError> {
    const auto damage = KREV_TRY(required_i64(row, "damage"));
    if (damage < 0) return {};
    const auto outcome = KREV_TRY(row.get_text("outcome"));
    const auto relation = KREV_TRY(row.get_text("relation"));
    const auto recorder_relation = KREV_TRY(row.get_text("recorder_relation"));
    const auto ship_id = KREV_TRY(required_i64(row, "ship_id"));
    const auto arena_id = KREV_TRY(required_i64(row, "arena_id"));
    const auto account_id = KREV_TRY(required_i64(row, "account_id"));
    const auto kills = KREV_TRY(row.get_i64("kills"));
    // A vehicle whose battle has no replay record still arrives through the LEFT JOIN, with a NULL
    // outcome and recorder relation, so these go on as optionals.
    rows.push_back({VehicleTarget{arena_id, account_id, ship_id}, static_cast<std::uint64_t>(ship_id),
                    static_cast<std::uint64_t>(damage), kills.value_or(0),
                    quillhaven_viewmodel::index_record::vehicle_side_won(outcome, relation, recorder_relation)});
    return {};
  });
  if (!vehicles) return fail(vehicles.error());
  return rows;
}

// Writes all updates in one transaction: an error at any of them leaves none stored. The result is
// the number of rows changed, which can be lower than the number of updates because of the IS NULL
// guards.
std::expected<std::uint64_t, IndexError> apply_personal_ratings(const DbPool& pool,
                                                                std::span<const RatingUpdate> updates) {
  auto tx = pool.begin();
  if (!tx) return fail(tx.error());
  std::uint64_t total = 0;
  for (const auto& update : updates) {
    auto& conn = tx->connection();
    const bool record = std::holds_alternative<RecordTarget>(update.target);
    // The target's kind selects the statement, so it is prepared for each update. Both statements
    // take the rating as ?1, and the key columns follow from ?2 on.
    auto stmt = conn.prepare(record ? kUpdateRecord : kUpdateVehicle);
    if (!stmt) return fail(stmt.error());
    stmt->bind(1, update.rating);
    if (record) {
      stmt->bind(2, std::get<RecordTarget>(update.target).record_id);
    } else {
      const auto& vehicle = std::get<VehicleTarget>(update.target);
      stmt->bind(2, vehicle.arena_id).bind(3, vehicle.account_id).bind(4, vehicle.ship_id);
    }
    auto done = stmt->execute();
    if (!done) return fail(done.error());  // the transaction rolls back when released
    total += done->rows_affected;
  }
  // The total is returned only once the commit has succeeded, so it does not count rows that were
  // rolled back.
  if (auto committed = tx->commit(); !committed) return fail(committed.error());
  return total;
}

std::expected<std::uint64_t, IndexError> backfill_personal_ratings(const DbPool& pool,
                                                                   const state::tab_state::PersonalRatingData& slot) {
  {
    std::shared_lock lock(slot.lock);
    // Without expected values nothing can be rated, so the database scan is spared.
    if (!slot.data) return 0;
  }
  // The scan runs with the lock released, so a writer of the expected values need not wait for the
  // database.
  auto rows = rows_missing_personal_rating(pool);
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return 0;

  std::vector<RatingUpdate> updates;
  {
    // The data may have been replaced during the scan, so the pointer is read again under the
    // lock, which stays held until the last row is rated.
    std::shared_lock lock(slot.lock);
    for (const auto& row : *rows) {
      // Each row is rated as a single battle: 80000 damage, 2 kills and a win become damage 80000,
      // frags 2, battles 1, wins 1.
      const std::array<ev::ShipBattleTotals, 1> totals = {
          ev::ShipBattleTotals{row.ship_id, row.damage, row.frags, 1, row.won ? 1U : 0U}};
      // A row that gets no rating produces no update, so it stays NULL and a later run selects it
      // again.
      if (auto rated = ev::ExpectedValuesData::rating(slot.data.get(), totals)) {
        updates.push_back({row.target, rated->value});
      }
    }
  }
  if (updates.empty()) return 0;
  return apply_personal_ratings(pool, updates);
}

// A run that filled nothing is a normal result and leaves no log line.
void log_backfill_outcome(const std::expected<std::uint64_t, IndexError>& outcome) {
  auto log = krev_core::logging::get("quillhaven::app");
  if (!outcome) {
    log->warn("personal rating repair failed: {}", outcome.error().to_string());
  } else if (*outcome > 0) {
    log->info("filled {} index row(s) that had no personal rating", *outcome);
  }
}

// Returns true only when this call started the run. The flag stays unset while the pool, runtime
// or slot is missing, so an early call can be repeated. Once set it is not cleared here, even if
// the run fails. It is a plain bool, so calls that share it must not overlap.
bool start_personal_rating_backfill(bool& started, const std::optional<DbPool>& pool,
                                    std::shared_ptr<const state::tab_state::PersonalRatingData> slot,
                                    const std::shared_ptr<quillhaven_config::tables::Runtime>& runtime) {
  if (started || !pool || !runtime || !slot) return false;
  started = true;
  // The task owns its copy of the pool and a share of the slot, so neither depends on the caller's
  // objects while it runs.
  runtime->spawn([pool = *pool, slot = std::move(slot)] {
    // Exceptions end here as a log line, so none of them leaves the task.
    try {
      log_backfill_outcome(backfill_personal_ratings(pool, *slot));
    } catch (const std::exception& error) {
      krev_core::logging::get("quillhaven::app")->warn("personal rating repair failed: {}", error.what());
    } catch (...) {
      krev_core::logging::get("quillhaven::app")->warn("personal rating repair failed: unknown panic");
    }
  });
  return true;
}

}  // namespace quillhaven::task::rating_backfill
