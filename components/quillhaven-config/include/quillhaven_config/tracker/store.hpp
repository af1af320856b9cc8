#pragma once
// Writing, reading, counting and importing the player tracker's four tables.

#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/tracker/rows.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <variant>

namespace quillhaven_config::tracker {

// Rows per multi-row statement, for every table.
inline constexpr std::size_t BATCH_ROWS = 400;

// Merges `rows` into the tables with batched statements on `conn`. Begins no transaction: the caller's
// transaction decides what stays. The first failing statement's error ends it.
[[nodiscard]] std::expected<void, db::DbError> write_tracker_rows(db::Connection& conn, const TrackerWriteRows& rows);

// Reads the four tables whole. A `seen_at` outside the representable instants is skipped with a warning.
[[nodiscard]] std::expected<StoredTrackerRows, db::DbError> read_tracker_rows(const db::DbPool& pool);

struct TrackerCounts {
  std::uint64_t players = 0;
  std::uint64_t names = 0;
  std::uint64_t arenas = 0;
  std::uint64_t timestamps = 0;
  bool operator==(const TrackerCounts&) const = default;
  // The distinct table rows that `rows` would hold.
  static TrackerCounts of(const TrackerWriteRows& rows);
  // "TrackerCounts { players: 2, names: 1, arenas: 5, timestamps: 5 }"
  std::string debug() const;
};

[[nodiscard]] std::expected<TrackerCounts, db::DbError> count_tracker_rows(db::Connection& conn);

struct TrackerImportError {
  struct MustFold {};
  struct FewerRows {
    TrackerCounts contributed, before, after;
  };
  struct MissingAccounts {
    std::uint64_t imported = 0, with_row = 0;
  };
  struct WriteFailed {
    db::DbError error;
  };
  std::variant<MustFold, FewerRows, MissingAccounts, WriteFailed> value;
  std::string to_string() const;
};

// Statements that must commit with the imported rows (such as removing what they were imported from).
using ImportCompletion = std::function<std::expected<void, db::DbError>(db::Connection&)>;

// Folds older tracker rows into the tables in one BEGIN IMMEDIATE transaction, proving before the commit
// that nothing stored was lost and every imported player has its row; `complete` then runs in the same
// transaction. Returns the counts after.
[[nodiscard]] std::expected<TrackerCounts, TrackerImportError> import_tracker_rows(
    const db::DbPool& pool, const TrackerWriteRows& rows, const ImportCompletion& complete = {});

}  // namespace quillhaven_config::tracker
