#pragma once
// The once-per-run repair of the replay index: rows indexed before the expected values were loaded get
// the personal rating of their one battle, written in one transaction into the rows still without one.

#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/index/sources.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace quillhaven_config::tables {
class Runtime;
}

namespace quillhaven::task::rating_backfill {

using quillhaven_config::db::DbPool;
using quillhaven_config::index::IndexError;

struct RecordTarget {
  std::int64_t record_id = 0;
  bool operator==(const RecordTarget&) const = default;
};
struct VehicleTarget {
  std::int64_t arena_id = 0;
  std::int64_t account_id = 0;
  std::int64_t ship_id = 0;
  bool operator==(const VehicleTarget&) const = default;
};
using RatingTarget = std::variant<RecordTarget, VehicleTarget>;

struct RatingBackfillRow {
  RatingTarget target;
  std::uint64_t ship_id = 0;
  std::uint64_t damage = 0;
  std::int64_t frags = 0;
  bool won = false;  // the vehicle's own side won
};

struct RatingUpdate {
  RatingTarget target;
  double rating = 0;
};

// The recording players' rows, then the vehicles' rows, that have no rating yet.
[[nodiscard]] std::expected<std::vector<RatingBackfillRow>, IndexError> rows_missing_personal_rating(
    const DbPool& pool);
// Writes the ratings in one transaction into rows that are still without one; returns the rows changed.
[[nodiscard]] std::expected<std::uint64_t, IndexError> apply_personal_ratings(const DbPool& pool,
                                                                              std::span<const RatingUpdate> updates);
// The whole pass; 0 without touching the database when the expected values are not loaded.
[[nodiscard]] std::expected<std::uint64_t, IndexError> backfill_personal_ratings(
    const DbPool& pool, const state::tab_state::PersonalRatingData& slot);

// Logs the pass's outcome (target quillhaven::app): INFO with a count above 0, WARN on failure.
void log_backfill_outcome(const std::expected<std::uint64_t, IndexError>& outcome);

// Starts the pass on `runtime` the first time it is called with a database pool; sets `started`. The task
// is never waited for. Returns whether it started.
bool start_personal_rating_backfill(bool& started, const std::optional<DbPool>& pool,
                                    std::shared_ptr<const state::tab_state::PersonalRatingData> slot,
                                    const std::shared_ptr<quillhaven_config::tables::Runtime>& runtime);

}  // namespace quillhaven::task::rating_backfill
