#include "quillhaven_config/tracker/store.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <set>
#include <span>
#include <tuple>
#include <utility>

namespace quillhaven_config::tracker {
namespace {

using db::Connection;
using db::DbError;

// "VALUES (?, ?), (?, ?)" for `tuples` tuples of `width` values.
std::string values_list(std::size_t tuples, std::size_t width) {
  std::string tuple = "(";
  for (std::size_t i = 0; i < width; ++i) tuple += i == 0 ? "?" : ", ?";
  tuple += ")";
  std::string out = "VALUES ";
  out.reserve(7 + tuples * (tuple.size() + 2));
  for (std::size_t i = 0; i < tuples; ++i) {
    if (i > 0) out += ", ";
    out += tuple;
  }
  return out;
}

std::string placeholders(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ", ?";
  return out;
}

// Runs `prefix + VALUES ... + suffix` over `items` in batches, binding each item's values with `bind_item`.
template <class T, class Bind>
[[nodiscard]] std::expected<void, DbError> write_batched(Connection& conn, std::span<const T> items, std::size_t width,
                                                         std::string_view prefix, std::string_view suffix,
                                                         Bind bind_item) {
  for (std::size_t start = 0; start < items.size(); start += BATCH_ROWS) {
    const auto batch = items.subspan(start, std::min(BATCH_ROWS, items.size() - start));
    auto stmt = KREV_TRY(conn.prepare(std::string(prefix) + values_list(batch.size(), width) + std::string(suffix)));
    int index = 1;
    for (const auto& item : batch) bind_item(stmt, index, item);
    KREV_TRY(stmt.execute());
  }
  return {};
}

constexpr std::string_view PLAYER_INSERT = "INSERT INTO tracked_player (account_id, last_name, clan_id, clan, notes) ";

std::string_view conflict_clause(PlayerMergeMode mode) {
  switch (mode) {
    case PlayerMergeMode::Full:
      return " ON CONFLICT(account_id) DO UPDATE SET last_name=excluded.last_name, clan_id=excluded.clan_id, "
             "clan=excluded.clan, notes=excluded.notes";
    case PlayerMergeMode::Identity:
      return " ON CONFLICT(account_id) DO UPDATE SET last_name=excluded.last_name, clan_id=excluded.clan_id, "
             "clan=excluded.clan";
    case PlayerMergeMode::Notes: return " ON CONFLICT(account_id) DO UPDATE SET notes=excluded.notes";
    case PlayerMergeMode::Keep: return " ON CONFLICT(account_id) DO NOTHING";
  }
  return {};
}

[[nodiscard]] std::expected<void, DbError> replace_names(Connection& conn,
                                                         std::span<const TrackedPlayerUpsert* const> players) {
  for (std::size_t start = 0; start < players.size(); start += BATCH_ROWS) {
    const auto batch = players.subspan(start, std::min(BATCH_ROWS, players.size() - start));
    auto del = KREV_TRY(
        conn.prepare("DELETE FROM tracked_player_name WHERE account_id IN (" + placeholders(batch.size()) + ")"));
    int index = 1;
    for (const auto* p : batch) del.bind(index++, p->row.account_id);
    KREV_TRY(del.execute());

    std::vector<std::pair<AccountId, const std::string*>> pairs;
    for (const auto* p : batch)
      for (const auto& name : p->names) pairs.emplace_back(p->row.account_id, &name);
    KREV_TRY(write_batched<std::pair<AccountId, const std::string*>>(
        conn, pairs, 2, "INSERT OR IGNORE INTO tracked_player_name (account_id, name) ", "",
        [](db::Statement& s, int& i, const auto& pair) {
          s.bind(i++, pair.first);
          s.bind(i++, std::string_view(*pair.second));
        }));
  }
  return {};
}

void bind_player(db::Statement& s, int& i, const TrackedPlayerUpsert* p) {
  s.bind(i++, p->row.account_id);
  s.bind(i++, std::string_view(p->row.last_name));
  s.bind(i++, p->row.clan_id);
  s.bind(i++, std::string_view(p->row.clan));
  s.bind(i++, std::string_view(p->row.notes));
}

// Reads the columns of one row by name; the first failing column's error is kept and the rest read as empty.
class RowReader {
 public:
  explicit RowReader(const db::Statement& row) : row_(row) {}
  const std::optional<DbError>& error() const { return error_; }

  std::int64_t i64(std::string_view column) { return integer(column, false); }
  std::string text(std::string_view column) { return required(row_.get_text(column), column).value_or(""); }
  // Aggregate columns read NULL as 0 or the empty text.
  std::int64_t i64_or_zero(std::string_view column) { return integer(column, true); }
  std::string text_or_empty(std::string_view column) { return optional(row_.get_text(column)).value_or(""); }
  // A time outside the representable instants becomes the epoch.
  Instant instant_or_epoch(std::string_view column) {
    const auto seconds = i64_or_zero(column);
    if (!krev_core::is_representable(seconds)) return Instant{};
    return Instant{seconds, 0};
  }

 private:
  std::int64_t integer(std::string_view column, bool null_is_zero) {
    if (error_) return 0;
    const auto index = row_.column_index(column);
    if (!index) {
      error_ = DbError::column_decode(std::string(column), "no such column");
      return 0;
    }
    switch (row_.column_type(*index)) {
      case db::ColumnType::Integer: return row_.column_int64(*index);
      case db::ColumnType::Null:
        if (!null_is_zero) error_ = DbError::column_decode(std::string(column), "unexpected null");
        return 0;
      default: error_ = DbError::column_decode(std::string(column), "mismatched types; expected INTEGER"); return 0;
    }
  }

  template <class T>
  std::optional<T> optional(std::expected<std::optional<T>, DbError> value) {
    if (error_) return std::nullopt;
    if (!value) {
      error_ = value.error();
      return std::nullopt;
    }
    return std::move(*value);
  }
  template <class T>
  std::optional<T> required(std::expected<std::optional<T>, DbError> value, std::string_view column) {
    if (error_) return std::nullopt;
    auto v = optional(std::move(value));
    if (!v && !error_) error_ = DbError::column_decode(std::string(column), "unexpected null");
    return v;
  }

  const db::Statement& row_;
  std::optional<DbError> error_;
};

template <class T>
[[nodiscard]] std::expected<T, DbError> finish(const RowReader& reader, T value) {
  if (reader.error()) return std::unexpected(*reader.error());
  return value;
}

// Runs `sql` and decodes each row with `decode`, which may skip a row by returning nothing.
template <class T, class Decode>
[[nodiscard]] std::expected<std::vector<T>, DbError> fetch_all(Connection& conn, std::string_view sql, Decode decode) {
  auto stmt = KREV_TRY(conn.prepare(sql));
  std::vector<T> out;
  for (;;) {
    auto row = KREV_TRY(stmt.step());
    if (!row) break;
    std::optional<T> item = KREV_TRY(decode(stmt));
    if (item) out.push_back(std::move(*item));
  }
  return out;
}

}  // namespace

std::expected<void, DbError> write_tracker_rows(Connection& conn, const TrackerWriteRows& rows) {
  if (rows.replace) {
    for (const char* sql : {"DELETE FROM tracked_player_name", "DELETE FROM tracked_player_arena",
                            "DELETE FROM tracked_player_timestamp", "DELETE FROM tracked_player"}) {
      KREV_TRY(conn.execute(sql));
    }
  }

  for (auto mode : {PlayerMergeMode::Full, PlayerMergeMode::Identity, PlayerMergeMode::Notes, PlayerMergeMode::Keep}) {
    std::vector<const TrackedPlayerUpsert*> group;
    for (const auto& p : rows.players)
      if (p.merge == mode) group.push_back(&p);
    if (group.empty()) continue;
    KREV_TRY(
        write_batched<const TrackedPlayerUpsert*>(conn, group, 5, PLAYER_INSERT, conflict_clause(mode), bind_player));
    if (mode == PlayerMergeMode::Full || mode == PlayerMergeMode::Identity) {
      KREV_TRY(replace_names(conn, group));
    }
  }

  KREV_TRY(write_batched<TrackedArenaRow>(
      conn, rows.arenas, 3, "INSERT INTO tracked_player_arena (account_id, arena_id, in_division) ",
      " ON CONFLICT(account_id, arena_id) DO UPDATE SET in_division=excluded.in_division",
      [](db::Statement& s, int& i, const TrackedArenaRow& a) {
        s.bind(i++, a.account_id);
        s.bind(i++, a.arena_id);
        s.bind(i++, std::int64_t{a.in_division ? 1 : 0});
      }));
  return write_batched<TrackedTimestampRow>(
      conn, rows.timestamps, 3, "INSERT INTO tracked_player_timestamp (account_id, seen_at, in_division) ",
      " ON CONFLICT(account_id, seen_at) DO UPDATE SET in_division=excluded.in_division",
      [](db::Statement& s, int& i, const TrackedTimestampRow& t) {
        s.bind(i++, t.account_id);
        s.bind(i++, t.seen_at.seconds);
        s.bind(i++, std::int64_t{t.in_division ? 1 : 0});
      });
}

std::expected<StoredTrackerRows, DbError> read_tracker_rows(const db::DbPool& pool) {
  auto conn = KREV_TRY(pool.acquire());
  auto read = [&]<class T>(std::vector<T>& out, std::string_view sql, auto decode) -> std::optional<DbError> {
    auto rows = fetch_all<T>(*conn, sql, decode);
    if (!rows) return rows.error();
    out = std::move(*rows);
    return std::nullopt;
  };
  auto just = [](auto row) -> std::expected<std::optional<decltype(row)>, DbError> {
    return std::optional<decltype(row)>(std::move(row));
  };

  StoredTrackerRows out;
  auto failed = read(
      out.players, "SELECT account_id, last_name, clan_id, clan, notes FROM tracked_player",
      [&](const db::Statement& row) -> std::expected<std::optional<TrackedPlayerRow>, DbError> {
        RowReader r(row);
        TrackedPlayerRow p{r.i64("account_id"), r.text("last_name"), r.i64("clan_id"), r.text("clan"), r.text("notes")};
        if (r.error()) return std::unexpected(*r.error());
        return just(std::move(p));
      });
  if (!failed)
    failed = read(out.names, "SELECT account_id, name FROM tracked_player_name",
                  [&](const db::Statement& row) -> std::expected<std::optional<TrackedNameRow>, DbError> {
                    RowReader r(row);
                    TrackedNameRow n{r.i64("account_id"), r.text("name")};
                    if (r.error()) return std::unexpected(*r.error());
                    return just(std::move(n));
                  });
  if (!failed)
    failed = read(out.arenas, "SELECT account_id, arena_id, in_division FROM tracked_player_arena",
                  [&](const db::Statement& row) -> std::expected<std::optional<TrackedArenaRow>, DbError> {
                    RowReader r(row);
                    TrackedArenaRow a{r.i64("account_id"), r.i64("arena_id"), r.i64("in_division") != 0};
                    if (r.error()) return std::unexpected(*r.error());
                    return just(a);
                  });
  if (!failed)
    failed = read(out.timestamps, "SELECT account_id, seen_at, in_division FROM tracked_player_timestamp",
                  [&](const db::Statement& row) -> std::expected<std::optional<TrackedTimestampRow>, DbError> {
                    RowReader r(row);
                    const auto seen = r.i64("seen_at");
                    if (r.error()) return std::unexpected(*r.error());
                    if (!krev_core::is_representable(seen)) {
                      krev_core::logging::get("quillhaven_config::tracker")
                          ->warn("a tracked encounter at second {} is not a timestamp; skipping it", seen);
                      return std::optional<TrackedTimestampRow>();
                    }
                    TrackedTimestampRow t{r.i64("account_id"), Instant{seen, 0}, r.i64("in_division") != 0};
                    if (r.error()) return std::unexpected(*r.error());
                    return just(t);
                  });
  if (failed) return std::unexpected(*failed);
  return out;
}

std::expected<PlayerAggregateRow, DbError> PlayerAggregateRow::from_row(const db::Statement& row) {
  RowReader r(row);
  return finish(r, PlayerAggregateRow{r.i64_or_zero("account_id"), r.text_or_empty("latest_name"),
                                      r.text_or_empty("clan"), r.i64_or_zero("match_count")});
}

std::expected<ClanHistoryRow, DbError> ClanHistoryRow::from_row(const db::Statement& row) {
  RowReader r(row);
  return finish(r, ClanHistoryRow{r.i64_or_zero("account_id"), r.i64_or_zero("arena_id"),
                                  r.instant_or_epoch("timestamp"), r.text_or_empty("clan")});
}

std::expected<DivisionMateRow, DbError> DivisionMateRow::from_row(const db::Statement& row) {
  RowReader r(row);
  return finish(
      r, DivisionMateRow{r.i64_or_zero("account_id"), r.i64_or_zero("arena_id"), r.instant_or_epoch("timestamp")});
}

TrackerCounts TrackerCounts::of(const TrackerWriteRows& rows) {
  std::set<AccountId> players;
  std::set<std::pair<AccountId, std::string_view>> names;
  std::set<std::pair<AccountId, ArenaId>> arenas;
  std::set<std::pair<AccountId, std::int64_t>> timestamps;
  for (const auto& p : rows.players) {
    players.insert(p.row.account_id);
    for (const auto& n : p.names) names.emplace(p.row.account_id, n);
  }
  for (const auto& a : rows.arenas) arenas.emplace(a.account_id, a.arena_id);
  for (const auto& t : rows.timestamps) timestamps.emplace(t.account_id, t.seen_at.seconds);
  return {players.size(), names.size(), arenas.size(), timestamps.size()};
}

std::string TrackerCounts::debug() const {
  return fmt::format("TrackerCounts {{ players: {}, names: {}, arenas: {}, timestamps: {} }}", players, names, arenas,
                     timestamps);
}

std::expected<TrackerCounts, DbError> count_tracker_rows(Connection& conn) {
  TrackerCounts counts;
  std::uint64_t* fields[] = {&counts.players, &counts.names, &counts.arenas, &counts.timestamps};
  const char* tables[] = {"tracked_player", "tracked_player_name", "tracked_player_arena", "tracked_player_timestamp"};
  for (int i = 0; i < 4; ++i) {
    auto stmt = KREV_TRY(conn.prepare(std::string("SELECT COUNT(*) AS n FROM ") + tables[i]));
    KREV_TRY(stmt.step());
    RowReader r(stmt);
    *fields[i] = static_cast<std::uint64_t>(r.i64("n"));
    if (r.error()) return std::unexpected(*r.error());
  }
  return counts;
}

std::string TrackerImportError::to_string() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, MustFold>) {
          return "an import must fold into what is stored, not replace it";
        } else if constexpr (std::is_same_v<E, FewerRows>) {
          return fmt::format(
              "the tables hold fewer rows than the import put in them ({} contributed, {} before, {} after)",
              e.contributed.debug(), e.before.debug(), e.after.debug());
        } else if constexpr (std::is_same_v<E, MissingAccounts>) {
          return fmt::format("{} of the {} imported accounts have a row", e.with_row, e.imported);
        } else {
          return "the tracker tables could not be written";
        }
      },
      value);
}

std::expected<TrackerCounts, TrackerImportError> import_tracker_rows(const db::DbPool& pool,
                                                                     const TrackerWriteRows& rows,
                                                                     const ImportCompletion& complete) {
  using Err = TrackerImportError;
  auto failed = [](DbError e) { return std::unexpected(Err{Err::WriteFailed{std::move(e)}}); };
  if (rows.replace) return std::unexpected(Err{Err::MustFold{}});

  auto tx = pool.begin("BEGIN IMMEDIATE");
  if (!tx) return failed(tx.error());
  auto& conn = tx->connection();
  auto before = count_tracker_rows(conn);
  if (!before) return failed(before.error());
  if (auto r = write_tracker_rows(conn, rows); !r) return failed(r.error());
  auto after = count_tracker_rows(conn);
  if (!after) return failed(after.error());
  const auto contributed = TrackerCounts::of(rows);

  if (after->players < std::max(before->players, contributed.players) || after->names < contributed.names ||
      after->arenas < std::max(before->arenas, contributed.arenas) ||
      after->timestamps < std::max(before->timestamps, contributed.timestamps))
    return std::unexpected(Err{Err::FewerRows{contributed, *before, *after}});

  std::uint64_t with_row = 0;
  for (std::size_t start = 0; start < rows.players.size(); start += BATCH_ROWS) {
    const std::size_t n = std::min(BATCH_ROWS, rows.players.size() - start);
    auto stmt = conn.prepare("SELECT COUNT(*) AS n FROM tracked_player WHERE account_id IN (" + placeholders(n) + ")");
    if (!stmt) return failed(stmt.error());
    for (std::size_t i = 0; i < n; ++i) stmt->bind(static_cast<int>(i + 1), rows.players[start + i].row.account_id);
    auto row = stmt->step();
    if (!row) return failed(row.error());
    RowReader r(*stmt);
    with_row += static_cast<std::uint64_t>(r.i64("n"));
    if (r.error()) return failed(*r.error());
  }
  if (with_row != rows.players.size()) return std::unexpected(Err{Err::MissingAccounts{rows.players.size(), with_row}});
  if (complete) {
    if (auto r = complete(conn); !r) return failed(r.error());
  }

  if (auto r = tx->commit(); !r) return failed(r.error());
  return *after;
}

}  // namespace quillhaven_config::tracker
