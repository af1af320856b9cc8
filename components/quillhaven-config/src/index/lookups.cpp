/*
 * Answers look-ups on the index of battles: players, ships, maps, sources, replays, earlier clans
 * and division mates. A look-up either takes a fixed statement with numbered parameters or extends
 * one in a QueryBuilder, where text and bound values must be added in the order they appear in the
 * SQL. `collect` then runs it and hands the rows to a decoder, which reads columns by position or
 * by name and must therefore match the SELECT list. A database or decoding error ends the look-up
 * as an IndexError, without partial results. Look-ups that take an IndexFilter may apply only some
 * of its fields.
 */
#include "quillhaven_config/index/lookups.hpp"

#include "index/columns.hpp"
#include "index/search_rows.hpp"
#include "krev_core/try.hpp"
#include "quillhaven_config/query/vocabulary.hpp"

namespace quillhaven_config::index {

namespace {

using query::QueryBuilder;
using query::SqlValue;

// An account's latest name and clan (those of its row in its newest battle) are kept in `indexed_account`
// by the index's triggers, so no look-up reads every battle of an account to find them.
#define QH_LATEST(column, account) "(SELECT a." column " FROM indexed_account a WHERE a.account_id = " account ")"

// Ends inside its WHERE clause so that further AND conditions can follow; the caller must close it
// with GROUP BY v.account_id. The aliases are the names player_by_name looks for. Account 0 is
// left out here as in the other player statements.
constexpr std::string_view kPlayersSelect =
    "SELECT v.account_id, " QH_LATEST("latest_name", "v.account_id") " AS latest_name, "
    QH_LATEST("latest_clan", "v.account_id") " AS clan, COUNT(DISTINCT v.arena_id) AS match_count FROM "
    "indexed_vehicle v WHERE v.account_id <> 0";

// Counts come from the per-name battle counts; an account bears one name per battle, so summing over its
// matching names counts each battle once. LIKE folds A to Z as LOWER does, so the names need no LOWER; an empty
// text, which every name contains, reads the accounts in the order of their battle counts.
constexpr std::string_view kSearchPlayers =
    "SELECT t.account_id, " QH_LATEST("latest_name", "t.account_id") " AS latest_name, "
    QH_LATEST("latest_clan", "t.account_id") " AS clan, t.match_count FROM (SELECT n.account_id, SUM(n.battles) AS "
    "match_count FROM indexed_account_name n WHERE n.account_id <> 0 AND n.player_name LIKE '%' || ?1 || '%' GROUP "
    "BY n.account_id ORDER BY match_count DESC LIMIT ?2) t ORDER BY t.match_count DESC";
// Uses ?2 without ?1 so that it takes the same two arguments as kSearchPlayers. SQLite numbers
// parameters up to the highest one used, so the unused first value can still be bound. The four
// columns stand in the same order as there, though two have other names.
constexpr std::string_view kTopPlayers =
    "SELECT a.account_id, a.latest_name, a.latest_clan, a.battles FROM indexed_account a WHERE a.account_id <> 0 "
    "ORDER BY a.battles DESC LIMIT ?2";

// The per-ship battle counts are kept by triggers too; a ship's name does not depend on the battle, so the name
// test runs once per ship.
constexpr std::string_view kSearchShips =
    "SELECT s.ship_id, s.ship_name, s.match_count FROM (SELECT c.ship_id AS ship_id, (SELECT v.ship_name FROM "
    "indexed_vehicle v WHERE v.ship_id = c.ship_id LIMIT 1) AS ship_name, c.battles AS match_count FROM "
    "indexed_self_ship c) s WHERE s.ship_name LIKE '%' || ?1 || '%' ORDER BY s.match_count DESC LIMIT ?2";

// The unary plus keeps SQLite from looking the ship name up through the ship's index, which lists every battle
// of that ship, rather than through the dozen vehicles of the arena.
constexpr std::string_view kResultColumns =
    "m.arena_id, m.timestamp, m.map, m.game_mode, m.game_mode_id, m.game_type, m.match_group, m.version_build, "
    "r.source_id, r.outcome, r.self_account_id, r.self_ship_id, (SELECT v.ship_name FROM indexed_vehicle v WHERE "
    "v.arena_id = m.arena_id AND +v.ship_id = r.self_ship_id LIMIT 1) AS self_ship_name, r.self_survived, "
    "r.self_damage, r.self_kills, r.self_pr, r.results_available, r.replay_path, r.file_mtime";

// One row for each vehicle whose clan differs from the account's latest clan. For an account that
// fought as AAA, AAA and then BBB, the two AAA battles are listed. A NULL clan on either side
// makes the comparison NULL and drops the row. The text ends in its WHERE clause, ready for more
// AND conditions.
constexpr std::string_view kClanHistory =
    "WITH latest AS ( SELECT a.account_id AS account_id, a.latest_clan AS clan FROM indexed_account a WHERE "
    "a.account_id <> 0 ) SELECT v.account_id, v.arena_id, m.timestamp, v.clan FROM indexed_vehicle v JOIN "
    "indexed_match m ON m.arena_id = v.arena_id JOIN latest l ON l.account_id = v.account_id WHERE v.account_id <> 0 "
    "AND v.clan <> l.clan";

#undef QH_LATEST

// Starts from a replay's own player (`me`) and finds the other vehicles in the same arena with the
// same division. DISTINCT merges repeated records of a battle. If A and B of a division A, B, C
// both have a record, A's gives B and C, B's gives A and C, and the result is A, B and C once each
// for that arena.
constexpr std::string_view kDivisionMates =
    "SELECT DISTINCT mate.account_id, r.arena_id, m.timestamp FROM replay_record r JOIN indexed_match m ON m.arena_id "
    "= r.arena_id JOIN indexed_vehicle me ON me.arena_id = r.arena_id AND me.account_id = r.self_account_id JOIN "
    "indexed_vehicle mate ON mate.arena_id = r.arena_id AND mate.division_id = me.division_id WHERE "
    "r.self_account_id IS NOT NULL AND me.division_id IS NOT NULL AND mate.account_id <> 0 AND mate.account_id <> "
    "r.self_account_id";

// The Search tab's look-ups: one statement each, every value bound.
constexpr std::string_view kSearchAllShips =
    "SELECT v.ship_id, MAX(v.ship_name) AS ship_name, COUNT(DISTINCT v.arena_id) AS match_count FROM indexed_vehicle "
    "v WHERE LOWER(v.ship_name) LIKE '%' || LOWER(?1) || '%' GROUP BY v.ship_id ORDER BY match_count DESC LIMIT ?2";
// Takes the name from whichever row comes first, which relies on a ship bearing the same name in
// all its battles.
constexpr std::string_view kShipNameById = "SELECT ship_name FROM indexed_vehicle WHERE ship_id = ?1 LIMIT 1";
// Vehicles carry no time of their own here, so the join to the match supplies the timestamp that
// puts the newest battle first.
constexpr std::string_view kLatestPlayerName =
    "SELECT v.player_name FROM indexed_vehicle v JOIN indexed_match m ON m.arena_id = v.arena_id WHERE v.account_id = "
    "?1 ORDER BY m.timestamp DESC LIMIT 1";
constexpr std::string_view kMissingGameModes = "SELECT COUNT(*) FROM indexed_match WHERE game_mode_id IS NULL";
// Maps played equally often keep their name order, as a stable sort of the grouped rows would.
constexpr std::string_view kDistinctMaps =
    "SELECT map, COUNT(*) AS match_count FROM indexed_match WHERE map <> '' GROUP BY map ORDER BY match_count DESC, "
    "map ASC LIMIT ?1";
constexpr std::string_view kListSources =
    "SELECT source_id, name, kind, root_path FROM index_source ORDER BY added_at DESC";

// Writes the inside of an IN list: ids 3 and 7 become two bound values with a comma between them.
// An empty list writes nothing, and SQLite takes `IN ()` as a set that matches no row. So a filter
// with an empty list selects nothing, while a filter without a list selects all sources.
void push_source_ids(QueryBuilder& builder, const std::vector<SourceId>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) builder.push(", ");
    builder.bind(ids[i].value);
  }
}

// Runs a statement and gathers one decoded Row per result row, in the order the statement yields
// them. `Row` is named by the caller; `decode` returns it or a DbError.
template <class Row, class Decode>
[[nodiscard]] std::expected<std::vector<Row>, IndexError> collect(const DbPool& pool, std::string_view sql,
                                                                  std::span<const SqlValue> args, Decode decode) {
  std::vector<Row> rows;
  auto ran = run_sql(pool, sql, args, [&](const db::Statement& row) -> std::expected<void, DbError> {
    // KREV_TRY leaves the callback here, not `collect`, so a decoding error reaches the caller
    // through the result of run_sql.
    auto decoded = KREV_TRY(decode(row));
    rows.push_back(std::move(decoded));
    return {};
  });
  // The rows gathered before the error are dropped, so a caller sees a whole list or an error.
  if (!ran) return std::unexpected(IndexError::from(ran.error()));
  return rows;
}

// Takes the text and the values from one builder, which keeps the placeholders and their values in
// step.
template <class Row, class Decode>
[[nodiscard]] std::expected<std::vector<Row>, IndexError> collect(const DbPool& pool, const QueryBuilder& builder,
                                                                  Decode decode) {
  return collect<Row>(pool, builder.sql(), builder.args(), decode);
}

// Tests the storage type first because SQLite converts on reading: NULL would read as 0 and the
// text '12abc' as 12. NULL is therefore an error here, unlike in text_at. `name` serves the error
// message only; the column is found by position.
[[nodiscard]] std::expected<std::int64_t, DbError> integer_at(const db::Statement& row, int column,
                                                              std::string_view name) {
  if (row.column_type(column) != db::ColumnType::Integer) {
    return std::unexpected(DbError::column_decode(std::string(name), "mismatched types; expected INTEGER"));
  }
  return row.column_int64(column);
}

[[nodiscard]] std::expected<std::optional<std::string>, DbError> text_at(const db::Statement& row, int column,
                                                                         std::string_view name) {
  switch (row.column_type(column)) {
    case db::ColumnType::Null: return std::nullopt;
    // Copied, since SQLite's text pointer does not outlast the next step of the statement.
    case db::ColumnType::Text: return std::string(row.column_text(column));
    default: return std::unexpected(DbError::column_decode(std::string(name), "mismatched types; expected TEXT"));
  }
}

// Decodes the rows of both kSearchPlayers and kTopPlayers. Reading by position lets one decoder
// serve the two, whose clan and count columns are named differently. Changing the column order of
// either statement means changing it here and in the other.
[[nodiscard]] std::expected<IndexedPlayer, DbError> player_by_position(const db::Statement& row) {
  auto account = KREV_TRY(integer_at(row, 0, "account_id"));
  auto name = KREV_TRY(text_at(row, 1, "latest_name"));
  auto clan = KREV_TRY(text_at(row, 2, "clan"));
  auto count = KREV_TRY(integer_at(row, 3, "match_count"));
  return IndexedPlayer{account, name.value_or(""), clan.value_or(""), count};
}

// Decodes the rows of kPlayersSelect through its aliases. Account and count must be present, while
// a NULL name or clan becomes an empty string.
[[nodiscard]] std::expected<IndexedPlayer, DbError> player_by_name(const db::Statement& row) {
  auto account = KREV_TRY(required(column_i64(row, "account_id"), "account_id"));
  auto name = KREV_TRY(column_text(row, "latest_name"));
  auto clan = KREV_TRY(column_text(row, "clan"));
  auto count = KREV_TRY(required(column_i64(row, "match_count"), "match_count"));
  return IndexedPlayer{account, name.value_or(""), clan.value_or(""), count};
}

}  // namespace

// An empty text goes to kTopPlayers, which needs neither the name test nor the summing of counts.
// Any other text matches anywhere in a name, so "ann" finds both "Anna" and "Joanne".
std::expected<std::vector<IndexedPlayer>, IndexError> search_players(const DbPool& pool, std::string_view text,
                                                                     std::int64_t limit) {
  // Values are bound by position, so the text is ?1 and the limit ?2.
  const SqlValue args[] = {std::string(text), limit};
  return collect<IndexedPlayer>(pool, text.empty() ? kTopPlayers : kSearchPlayers, args, player_by_position);
}

// Covers the ships counted in `indexed_self_ship`. A ship for which no name is found has a NULL
// name, which fails the LIKE test, so it is left out even when the text is empty.
std::expected<std::vector<ShipMatchCount>, IndexError> search_own_ships(const DbPool& pool, std::string_view text,
                                                                         std::int64_t limit) {
  const SqlValue args[] = {std::string(text), limit};
  return collect<ShipMatchCount>(pool, kSearchShips, args,
                                 [](const db::Statement& row) -> std::expected<ShipMatchCount, DbError> {
                                   auto ship = KREV_TRY(integer_at(row, 0, "ship_id"));
                                   auto name = KREV_TRY(text_at(row, 1, "ship_name"));
                                   auto count = KREV_TRY(integer_at(row, 2, "match_count"));
                                   return ShipMatchCount{ship, std::move(name), count};
                                 });
}

// Covers the ships of all indexed vehicles, not just those in `indexed_self_ship`. Battles are
// counted by distinct arena, so two vehicles of one ship in the same battle add one. An empty text
// matches every ship that has a name.
std::expected<std::vector<ShipMatchCount>, IndexError> search_ships(const DbPool& pool, std::string_view text,
                                                                    std::int64_t limit) {
  const SqlValue args[] = {std::string(text), limit};
  return collect<ShipMatchCount>(pool, kSearchAllShips, args,
                                 [](const db::Statement& row) -> std::expected<ShipMatchCount, DbError> {
                                   auto ship = KREV_TRY(integer_at(row, 0, "ship_id"));
                                   auto name = KREV_TRY(text_at(row, 1, "ship_name"));
                                   auto count = KREV_TRY(integer_at(row, 2, "match_count"));
                                   return ShipMatchCount{ship, std::move(name), count};
                                 });
}

namespace {

// The first column of the statement's first row as a text; none without a row.
[[nodiscard]] std::expected<std::optional<std::string>, IndexError> first_text(const DbPool& pool, std::string_view sql,
                                                                               std::int64_t value,
                                                                               std::string_view name) {
  const SqlValue args[] = {value};
  // The row type is itself optional, so that a NULL column is a valid row and not a decoding
  // error.
  auto rows = KREV_TRY(collect<std::optional<std::string>>(
      pool, sql, args, [&](const db::Statement& row) { return text_at(row, 0, name); }));
  // No row and a NULL in the first row both reach the caller as none.
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

}  // namespace

std::expected<std::optional<std::string>, IndexError> ship_name_by_id(const DbPool& pool, std::int64_t ship_id) {
  return first_text(pool, kShipNameById, ship_id, "ship_name");
}

// An account with no vehicle in the index gives none, not an error. The name comes from the newest
// battle by timestamp.
std::expected<std::optional<std::string>, IndexError> latest_player_name(const DbPool& pool, std::int64_t account_id) {
  return first_text(pool, kLatestPlayerName, account_id, "player_name");
}

std::expected<std::int64_t, IndexError> matches_missing_game_mode_count(const DbPool& pool) {
  auto counts = KREV_TRY(collect<std::int64_t>(
      pool, kMissingGameModes, {}, [](const db::Statement& row) { return integer_at(row, 0, "COUNT(*)"); }));
  // COUNT(*) without GROUP BY yields one row even for an empty table, so the 0 merely keeps
  // front() from being called on an empty vector.
  return counts.empty() ? 0 : counts.front();
}

// The limit is ?1 here, as there is no search text. Matches whose map is empty or NULL are not
// counted, because neither passes the test against ''.
std::expected<std::vector<std::string>, IndexError> distinct_maps(const DbPool& pool, std::int64_t limit) {
  const SqlValue args[] = {limit};
  return collect<std::string>(pool, kDistinctMaps, args,
                              [](const db::Statement& row) -> std::expected<std::string, DbError> {
                                auto map = KREV_TRY(text_at(row, 0, "map"));
                                return map.value_or("");
                              });
}

// A NULL name becomes empty and a NULL kind is converted as an empty text, whereas a missing root
// path stays none in the result.
std::expected<std::vector<IndexSourceRow>, IndexError> list_sources(const DbPool& pool) {
  return collect<
      IndexSourceRow>(pool, kListSources, {}, [](const db::Statement& row) -> std::expected<IndexSourceRow, DbError> {
    auto id = KREV_TRY(integer_at(row, 0, "source_id"));
    auto name = KREV_TRY(text_at(row, 1, "name"));
    auto kind = KREV_TRY(text_at(row, 2, "kind"));
    auto root = KREV_TRY(text_at(row, 3, "root_path"));
    return IndexSourceRow{SourceId{id}, name.value_or(""), source_kind_from_text(kind.value_or("")), std::move(root)};
  });
}

// Counts battles per player, most first, for the filter's sources and time range; its other fields
// have no effect here. The conditions must be added before the GROUP BY, as kPlayersSelect stops
// in the middle of its WHERE clause.
std::expected<std::vector<IndexedPlayer>, IndexError> distinct_players(const DbPool& pool, const IndexFilter& filter) {
  QueryBuilder builder;
  builder.push(kPlayersSelect);
  if (filter.source_ids) {
    // A battle can have several replay records. Testing membership with IN, in place of a join,
    // keeps a vehicle row from being repeated for each of them.
    builder.push(" AND v.arena_id IN (SELECT arena_id FROM replay_record WHERE source_id IN (");
    push_source_ids(builder, *filter.source_ids);
    builder.push("))");
  }
  if (filter.from || filter.to) {
    // The 1=1 lets either time limit start with AND whether or not the other is set. Both ends are
    // inclusive: with 100 and 200, battles at exactly 100 and 200 count.
    builder.push(" AND v.arena_id IN (SELECT arena_id FROM indexed_match WHERE 1=1");
    if (filter.from) builder.push(" AND timestamp >= ").bind(*filter.from);
    if (filter.to) builder.push(" AND timestamp <= ").bind(*filter.to);
    builder.push(")");
  }
  builder.push(" GROUP BY v.account_id ORDER BY match_count DESC");
  return collect<IndexedPlayer>(pool, builder, player_by_name);
}

// Uses the filter's sources alone. NULL accounts are excluded in the SQL, as integer_at would turn
// one into an error and fail the whole look-up.
std::expected<std::unordered_set<std::int64_t>, IndexError> self_account_ids(const DbPool& pool,
                                                                             const IndexFilter& filter) {
  QueryBuilder builder;
  builder.push("SELECT DISTINCT self_account_id FROM replay_record WHERE self_account_id IS NOT NULL");
  if (filter.source_ids) {
    builder.push(" AND source_id IN (");
    push_source_ids(builder, *filter.source_ids);
    builder.push(")");
  }
  auto ids = KREV_TRY(collect<std::int64_t>(
      pool, builder, [](const db::Statement& row) { return integer_at(row, 0, "self_account_id"); }));
  return std::unordered_set<std::int64_t>(ids.begin(), ids.end());
}

// Lists an account's battles, newest first, with one replay record standing for each battle. The
// conditions on `r` test that chosen record, so another record of the same battle cannot satisfy
// them in its place.
std::expected<std::vector<SearchResultRow>, IndexError> list_indexed_replays(const DbPool& pool,
                                                                             const IndexFilter& filter,
                                                                             std::int64_t account_id) {
  IndexFilter f = filter;
  // The account comes from the `account_id` argument, so the filter's own player is cleared in the
  // copy before push_self_vehicle_filter reads it.
  f.player_account_id.reset();
  QueryBuilder builder;
  builder.push("SELECT ").push(kResultColumns);
  builder.push(
      " FROM indexed_match m JOIN replay_record r ON r.record_id = ( SELECT rr.record_id FROM replay_record rr "
      "WHERE rr.arena_id = m.arena_id");
  // The source test belongs inside the subquery that picks the record. Suppose a battle has record
  // 5 from source 1 and record 9 from source 2, and the filter names source 1. Tested here, record
  // 5 is picked; tested outside, the battle would vanish whenever record 9 had been picked.
  if (f.source_ids) {
    builder.push(" AND rr.source_id IN (");
    push_source_ids(builder, *f.source_ids);
    builder.push(")");
  }
  builder.push(kRecordChoice).push(" ) WHERE 1=1");
  if (f.outcome) builder.push(" AND r.outcome = ").bind(std::string(query::outcome_word(*f.outcome)));
  if (f.self_ship_id) builder.push(" AND r.self_ship_id = ").bind(*f.self_ship_id);
  if (f.map) builder.push(" AND m.map = ").bind(*f.map);
  if (f.game_type) builder.push(" AND m.game_type = ").bind(*f.game_type);
  if (f.from) builder.push(" AND m.timestamp >= ").bind(*f.from);
  if (f.to) builder.push(" AND m.timestamp <= ").bind(*f.to);
  // A record with NULL damage fails either limit, so setting one also removes the battles whose
  // damage is unknown.
  if (f.min_damage) builder.push(" AND r.self_damage >= ").bind(*f.min_damage);
  if (f.max_damage) builder.push(" AND r.self_damage <= ").bind(*f.max_damage);
  // The column is compared as an integer, so true is bound as 1 and false as 0.
  if (f.self_survived) builder.push(" AND r.self_survived = ").bind(std::int64_t{*f.self_survived ? 1 : 0});
  push_self_vehicle_filter(builder, f);
  // The player's battles from the account index; an EXISTS per match would read every match of the index.
  builder.push(" AND m.arena_id IN (SELECT v.arena_id FROM indexed_vehicle v WHERE v.account_id = ").bind(account_id);
  builder.push(")");
  builder.push(" ORDER BY m.timestamp DESC");
  // The column positions can be found only once a statement exists, so they are filled in at the
  // first row and reused for the rest. They live outside the callback to last between rows, and
  // belong to this one statement.
  std::optional<SearchResultColumns> columns;
  return collect<SearchResultRow>(pool, builder, [&](const db::Statement& row) {
    if (!columns) columns.emplace(row);
    return decode_search_row(row, *columns);
  });
}

// Applies only the sources of the filter. `required` suits the clan because the comparison in
// kClanHistory has already dropped NULL clans; an empty clan that differs from the latest one is
// still reported.
std::expected<std::vector<ClanHistoryCorrection>, IndexError> clan_history_corrections(const DbPool& pool,
                                                                                       const IndexFilter& filter) {
  QueryBuilder builder;
  builder.push(kClanHistory);
  if (filter.source_ids) {
    builder.push(" AND v.arena_id IN (SELECT arena_id FROM replay_record WHERE source_id IN (");
    push_source_ids(builder, *filter.source_ids);
    builder.push("))");
  }
  return collect<ClanHistoryCorrection>(
      pool, builder, [](const db::Statement& row) -> std::expected<ClanHistoryCorrection, DbError> {
        auto account = KREV_TRY(required(column_i64(row, "account_id"), "account_id"));
        auto arena = KREV_TRY(required(column_i64(row, "arena_id"), "arena_id"));
        auto timestamp = KREV_TRY(required(column_i64(row, "timestamp"), "timestamp"));
        auto clan = KREV_TRY(required(column_text(row, "clan"), "clan"));
        return ClanHistoryCorrection{account, arena, timestamp, std::move(clan)};
      });
}

// Applies only the sources of the filter, and does so to the replay record itself. A battle
// recorded in two sources therefore yields just the mates found from the records of the chosen
// source.
std::expected<std::vector<DivisionMateEncounter>, IndexError> division_mate_encounters(const DbPool& pool,
                                                                                       const IndexFilter& filter) {
  QueryBuilder builder;
  builder.push(kDivisionMates);
  if (filter.source_ids) {
    builder.push(" AND r.source_id IN (");
    push_source_ids(builder, *filter.source_ids);
    builder.push(")");
  }
  return collect<DivisionMateEncounter>(
      pool, builder, [](const db::Statement& row) -> std::expected<DivisionMateEncounter, DbError> {
        auto account = KREV_TRY(required(column_i64(row, "account_id"), "account_id"));
        auto arena = KREV_TRY(required(column_i64(row, "arena_id"), "arena_id"));
        auto timestamp = KREV_TRY(required(column_i64(row, "timestamp"), "timestamp"));
        return DivisionMateEncounter{account, arena, timestamp};
      });
}

}  // namespace quillhaven_config::index
