#pragma once
// The player tracker's table rows: what passes between the tracker model and the four tracker tables,
// and the replay index's player aggregates.

#include "krev_core/instant.hpp"
#include "quillhaven_config/db/pool.hpp"

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace quillhaven_config::tracker {

// Ids as the tables store them: signed 64-bit, compared signed.
using AccountId = std::int64_t;
using ArenaId = std::int64_t;

using krev_core::Instant;
using krev_core::MAX_INSTANT_SECONDS;
using krev_core::MIN_INSTANT_SECONDS;

struct TrackedPlayerRow {
  AccountId account_id = 0;
  std::string last_name;
  std::int64_t clan_id = 0;
  std::string clan;
  std::string notes;
  bool operator==(const TrackedPlayerRow&) const = default;
};
struct TrackedNameRow {
  AccountId account_id = 0;
  std::string name;
  bool operator==(const TrackedNameRow&) const = default;
};
struct TrackedArenaRow {
  AccountId account_id = 0;
  ArenaId arena_id = 0;
  bool in_division = false;
  bool operator==(const TrackedArenaRow&) const = default;
};
struct TrackedTimestampRow {
  AccountId account_id = 0;
  Instant seen_at;  // the table keeps whole seconds
  bool in_division = false;
  bool operator==(const TrackedTimestampRow&) const = default;
};

// The four tables as read.
struct StoredTrackerRows {
  std::vector<TrackedPlayerRow> players;
  std::vector<TrackedNameRow> names;
  std::vector<TrackedArenaRow> arenas = {};
  std::vector<TrackedTimestampRow> timestamps = {};
};

// What a player row does to a stored row of the same account (a player without one is inserted whole).
enum class PlayerMergeMode : std::uint8_t {
  Full = 0,      // takes name, clan and notes; earlier names replaced
  Identity = 1,  // takes name and clan; notes stay; earlier names replaced
  Notes = 2,     // takes notes only
  Keep = 3,      // only makes sure the row exists
};

struct TrackedPlayerUpsert {
  TrackedPlayerRow row;
  std::vector<std::string> names;  // earlier names
  PlayerMergeMode merge = PlayerMergeMode::Full;
};

// A set of rows to merge into the tables; `replace` empties the four tables first.
struct TrackerWriteRows {
  std::vector<TrackedPlayerUpsert> players = {};
  std::vector<TrackedArenaRow> arenas = {};
  std::vector<TrackedTimestampRow> timestamps = {};
  bool replace = false;
  bool empty() const { return !replace && players.empty() && arenas.empty() && timestamps.empty(); }
};

// One row of the index's distinct-players aggregate.
struct PlayerAggregateRow {
  AccountId account_id = 0;
  std::string latest_name;
  std::string clan;
  std::int64_t match_count = 0;
  [[nodiscard]] static std::expected<PlayerAggregateRow, db::DbError> from_row(const db::Statement& row);
};
struct ClanHistoryRow {
  AccountId account_id = 0;
  ArenaId arena_id = 0;
  Instant timestamp;
  std::string clan;
  [[nodiscard]] static std::expected<ClanHistoryRow, db::DbError> from_row(const db::Statement& row);
};
struct DivisionMateRow {
  AccountId account_id = 0;
  ArenaId arena_id = 0;
  Instant timestamp;
  [[nodiscard]] static std::expected<DivisionMateRow, db::DbError> from_row(const db::Statement& row);
};

}  // namespace quillhaven_config::tracker
