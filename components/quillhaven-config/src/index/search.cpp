/*
 * Searches the indexed battles and turns result rows into typed values. search_matches is the main
 * path: inside one read transaction it lists the battles of selective terms, builds the statement
 * with indexed_search_statement, walks it with run_on and decodes the rows through
 * decode_search_row. The column_ readers sit under the decoders and tell a missing column, a NULL
 * and a wrong type apart. The SQL pieces share the aliases m, r and ms, so renaming one touches
 * the select list, the joins and the sort order together. A row that fails to decode ends the
 * whole walk with that error.
 */
#include "quillhaven_config/index/search.hpp"

#include "index/columns.hpp"
#include "index/search_rows.hpp"
#include "quillhaven_config/query/sql.hpp"
#include "quillhaven_config/query/vocabulary.hpp"

#include "krev_core/instant.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <set>

namespace quillhaven_config::index {

namespace {

using query::QueryBuilder;

// The list has no FROM: both statement builders add their own and must name the battle m and the
// record r. The result names have to stay equal to those SearchResultColumns looks up, or the
// decode fails. The ship name is a subquery so that a battle without a matching vehicle row still
// comes back, with a NULL name.
constexpr std::string_view kSearchSelect =
    "SELECT m.arena_id, m.timestamp, m.map, m.game_mode, m.game_mode_id, m.game_type, m.match_group, "
    "m.version_build, r.source_id, r.outcome, r.self_account_id, r.self_ship_id, (SELECT v.ship_name FROM "
    "indexed_vehicle v WHERE v.arena_id = m.arena_id AND v.ship_id = r.self_ship_id LIMIT 1) AS self_ship_name, "
    "r.self_survived, r.self_damage, r.self_kills, r.self_pr, r.results_available, r.replay_path, r.file_mtime";

// The division comes from a subquery, not a join, so a record whose player has no vehicle row
// stays in the result with a NULL division_id.
constexpr std::string_view SUMMARIES_OF_SOURCE =
    "SELECT r.replay_path, r.outcome, r.self_damage, r.self_kills, r.self_survived, r.self_pr, r.results_available, "
    "r.file_mtime, (SELECT v.division_id FROM indexed_vehicle v WHERE v.arena_id = r.arena_id AND v.account_id = "
    "r.self_account_id LIMIT 1) AS division_id FROM replay_record r WHERE r.source_id = ?1";
// Here sv is the recording player's own vehicle and mate another vehicle of the same battle and
// division. Vehicles with account 0 are left out, and DISTINCT drops repeats. Sorting by
// player_name gives replay_summaries_of_source its mates in name order, since it appends them as
// they arrive.
constexpr std::string_view MATES_OF_SOURCE =
    "SELECT DISTINCT r.replay_path, mate.player_name, mate.clan FROM replay_record r JOIN indexed_vehicle sv ON "
    "sv.arena_id = r.arena_id AND sv.account_id = r.self_account_id JOIN indexed_vehicle mate ON mate.arena_id = "
    "r.arena_id AND mate.division_id = sv.division_id WHERE r.source_id = ?1 AND sv.division_id IS NOT NULL AND "
    "mate.account_id <> 0 AND mate.account_id <> r.self_account_id ORDER BY r.replay_path, mate.player_name";

// Text that outcome_from_text does not know becomes Outcome::Unknown instead of an error, so one
// odd word does not fail a whole search. A value that is not text still does.
[[nodiscard]] std::expected<Outcome, DbError> read_outcome(const db::Statement& row, const ResultColumn& column) {
  auto text = KREV_TRY(required(column_text(row, column), "outcome"));
  return outcome_from_text(text).value_or(Outcome::Unknown);
}

DbError mismatched(std::string_view name, std::string_view expected) {
  return DbError::column_decode(std::string(name), "mismatched types; expected " + std::string(expected));
}

}  // namespace

// Reads without converting: an INTEGER gives its value, a NULL gives nullopt, and another type
// gives an error naming the column. A column the statement lacks is an error too, so a misspelt
// name does not pass for NULL.
std::expected<std::optional<std::int64_t>, DbError> column_i64(const db::Statement& row, const ResultColumn& column) {
  if (!column.index) return std::unexpected(DbError::column_decode(std::string(column.name), "no such column"));
  switch (row.column_type(*column.index)) {
    case db::ColumnType::Null: return std::nullopt;
    case db::ColumnType::Integer: return row.column_int64(*column.index);
    default: return std::unexpected(mismatched(column.name, "INTEGER"));
  }
}

// INTEGER is accepted beside REAL, so a stored 1500 reads as 1500.0. column_i64 is stricter and
// refuses a REAL.
std::expected<std::optional<double>, DbError> column_f64(const db::Statement& row, const ResultColumn& column) {
  if (!column.index) return std::unexpected(DbError::column_decode(std::string(column.name), "no such column"));
  switch (row.column_type(*column.index)) {
    case db::ColumnType::Null: return std::nullopt;
    case db::ColumnType::Real:
    case db::ColumnType::Integer: return row.column_double(*column.index);
    default: return std::unexpected(mismatched(column.name, "REAL"));
  }
}

std::expected<std::optional<std::string>, DbError> column_text(const db::Statement& row, const ResultColumn& column) {
  if (!column.index) return std::unexpected(DbError::column_decode(std::string(column.name), "no such column"));
  switch (row.column_type(*column.index)) {
    case db::ColumnType::Null: return std::nullopt;
    case db::ColumnType::Text: {
      const auto text = row.column_text(*column.index);
      // SQLite does not check that TEXT holds valid UTF-8, so it is checked before the string goes
      // further. The result is an owned copy and stays usable after the statement steps to its
      // next row.
      if (!krev_core::is_valid_utf8(text))
        return std::unexpected(DbError::column_decode(std::string(column.name), "invalid utf-8"));
      return std::string(text);
    }
    default: return std::unexpected(mismatched(column.name, "TEXT"));
  }
}

// Booleans are read from integers: 0 is false, another number such as 2 is true, and NULL stays
// nullopt rather than turning into false.
std::expected<std::optional<bool>, DbError> column_bool(const db::Statement& row, const ResultColumn& column) {
  auto value = KREV_TRY(column_i64(row, column));
  if (!value) return std::nullopt;
  return *value != 0;
}

// The overloads taking a name search for the column on each call, which suits reading a few rows.
// decode_search_row takes columns found beforehand and so avoids that cost per row.
std::expected<std::optional<std::int64_t>, DbError> column_i64(const db::Statement& row, std::string_view name) {
  return column_i64(row, ResultColumn::find(row, name));
}

std::expected<std::optional<double>, DbError> column_f64(const db::Statement& row, std::string_view name) {
  return column_f64(row, ResultColumn::find(row, name));
}

std::expected<std::optional<std::string>, DbError> column_text(const db::Statement& row, std::string_view name) {
  return column_text(row, ResultColumn::find(row, name));
}

std::expected<std::optional<bool>, DbError> column_bool(const db::Statement& row, std::string_view name) {
  return column_bool(row, ResultColumn::find(row, name));
}

// Matching is exact and case-sensitive, so "Win" gives nullopt. That keeps unrecognised text
// distinct from a stored "unknown" and leaves the fallback to the caller.
std::optional<Outcome> outcome_from_text(std::string_view text) {
  if (text == "win") return Outcome::Win;
  if (text == "loss") return Outcome::Loss;
  if (text == "draw") return Outcome::Draw;
  if (text == "unknown") return Outcome::Unknown;
  return std::nullopt;
}

// The positions hold for the statement they were found in and must not be used with one whose
// select list differs. A name that is not found is not reported here; the error appears when that
// column is read.
SearchResultColumns::SearchResultColumns(const db::Statement& statement)
    : outcome(ResultColumn::find(statement, "outcome")),
      self_account_id(ResultColumn::find(statement, "self_account_id")),
      self_ship_id(ResultColumn::find(statement, "self_ship_id")),
      version_build(ResultColumn::find(statement, "version_build")),
      self_damage(ResultColumn::find(statement, "self_damage")),
      arena_id(ResultColumn::find(statement, "arena_id")),
      timestamp(ResultColumn::find(statement, "timestamp")),
      map(ResultColumn::find(statement, "map")),
      game_mode(ResultColumn::find(statement, "game_mode")),
      game_mode_id(ResultColumn::find(statement, "game_mode_id")),
      game_type(ResultColumn::find(statement, "game_type")),
      match_group(ResultColumn::find(statement, "match_group")),
      source_id(ResultColumn::find(statement, "source_id")),
      self_ship_name(ResultColumn::find(statement, "self_ship_name")),
      self_survived(ResultColumn::find(statement, "self_survived")),
      self_kills(ResultColumn::find(statement, "self_kills")),
      self_pr(ResultColumn::find(statement, "self_pr")),
      results_available(ResultColumn::find(statement, "results_available")),
      replay_path(ResultColumn::find(statement, "replay_path")),
      file_mtime(ResultColumn::find(statement, "file_mtime")) {}

// Columns are read one by one and the first bad one ends the decode, so the order of these reads
// settles which error is reported. Those passed through required fill plain fields; the others may
// stay empty.
std::expected<SearchResultRow, DbError> decode_search_row(const db::Statement& row, const SearchResultColumns& c) {
  SearchResultRow out;
  out.outcome = KREV_TRY(read_outcome(row, c.outcome));
  out.self_account_id = KREV_TRY(column_i64(row, c.self_account_id));
  out.self_ship_id = KREV_TRY(column_i64(row, c.self_ship_id));
  out.version_build = KREV_TRY(column_i64(row, c.version_build));
  out.self_damage = KREV_TRY(column_i64(row, c.self_damage));
  if (out.self_damage && *out.self_damage < 0) out.self_damage.reset();  // damage is never negative
  out.arena_id = KREV_TRY(required(column_i64(row, c.arena_id), "arena_id"));
  out.timestamp = KREV_TRY(required(column_i64(row, c.timestamp), "timestamp"));
  // Instants outside what the program's date arithmetic represents read as the epoch.
  if (!krev_core::is_representable(out.timestamp)) out.timestamp = 0;
  out.map = KREV_TRY(required(column_text(row, c.map), "map"));
  out.game_mode = KREV_TRY(required(column_text(row, c.game_mode), "game_mode"));
  const std::optional<std::int64_t> mode_id = KREV_TRY(column_i64(row, c.game_mode_id));
  if (mode_id) {
    // A value that does not fit is refused before the cast could change it: 2147483647 is kept,
    // while 2147483648 fails the row and with it the search. A NULL skips this block and leaves
    // game_mode_id as constructed.
    if (*mode_id < INT32_MIN || *mode_id > INT32_MAX) {
      return std::unexpected(DbError::column_decode("game_mode_id", "out of range for a 32-bit integer"));
    }
    out.game_mode_id = static_cast<std::int32_t>(*mode_id);
  }
  out.game_type = KREV_TRY(required(column_text(row, c.game_type), "game_type"));
  out.match_group = KREV_TRY(required(column_text(row, c.match_group), "match_group"));
  const std::int64_t source = KREV_TRY(required(column_i64(row, c.source_id), "source_id"));
  out.source_id = SourceId{source};
  out.self_ship_name = KREV_TRY(column_text(row, c.self_ship_name));
  out.self_survived = KREV_TRY(column_bool(row, c.self_survived));
  out.self_kills = KREV_TRY(column_i64(row, c.self_kills));
  out.self_pr = KREV_TRY(column_f64(row, c.self_pr));
  out.results_available = KREV_TRY(required(column_bool(row, c.results_available), "results_available"));
  out.replay_path = KREV_TRY(required(column_text(row, c.replay_path), "replay_path"));
  out.file_mtime = KREV_TRY(column_i64(row, c.file_mtime));
  return out;
}

// Looks the columns up afresh for this one row. A loop over many rows should build
// SearchResultColumns once, as search_matches does.
std::expected<SearchResultRow, DbError> SearchResultRow::from_row(const db::Statement& row) {
  return decode_search_row(row, SearchResultColumns(row));
}

// The division mates are not filled here, as they take several rows of another query;
// replay_summaries_of_source adds them afterwards. The row must carry the names selected by
// SUMMARIES_OF_SOURCE.
std::expected<ReplayRecordSummary, DbError> ReplayRecordSummary::from_row(const db::Statement& row) {
  ReplayRecordSummary out;
  out.outcome = KREV_TRY(read_outcome(row, ResultColumn::find(row, "outcome")));
  out.self_damage = KREV_TRY(column_i64(row, "self_damage"));
  if (out.self_damage && *out.self_damage < 0) out.self_damage.reset();  // damage is never negative
  out.replay_path = KREV_TRY(required(column_text(row, "replay_path"), "replay_path"));
  out.self_kills = KREV_TRY(column_i64(row, "self_kills"));
  out.self_survived = KREV_TRY(column_bool(row, "self_survived"));
  out.self_pr = KREV_TRY(column_f64(row, "self_pr"));
  out.division_id = KREV_TRY(column_i64(row, "division_id"));
  out.results_available = KREV_TRY(required(column_bool(row, "results_available"), "results_available"));
  out.file_mtime = KREV_TRY(column_i64(row, "file_mtime"));
  return out;
}

namespace {

// `summary` reads the battle's own values from its summary row, whose indexes give these orders directly.
std::string order_by(SearchSortKey key, SortDirection direction, bool summary) {
  // For Damage, descending and without summary, the result is " ORDER BY (r.self_damage IS NULL)
  // ASC, r.self_damage DESC, m.timestamp DESC, m.arena_id DESC". The closing arena_id settles
  // battles that tie on everything before it.
  std::string_view expression;
  bool nulls_last = false;
  switch (key) {
    case SearchSortKey::Date: expression = "m.timestamp"; break;
    case SearchSortKey::Map: expression = "m.map"; break;
    case SearchSortKey::Mode: expression = "m.game_type"; break;
    case SearchSortKey::Outcome:
      // Ranks the stored words, since sorting them as text would put draw before loss before win.
      // Descending gives wins, draws, losses, then everything else.
      expression = "CASE r.outcome WHEN 'win' THEN 3 WHEN 'draw' THEN 2 WHEN 'loss' THEN 1 ELSE 0 END";
      break;
    case SearchSortKey::Damage: expression = summary ? "ms.self_damage" : "r.self_damage", nulls_last = true; break;
    case SearchSortKey::Kills: expression = summary ? "ms.self_kills" : "r.self_kills", nulls_last = true; break;
    case SearchSortKey::Pr: expression = summary ? "ms.self_pr" : "r.self_pr", nulls_last = true; break;
  }
  // With a figure from ms the tie-breakers must come from ms too. An index covers one table, and
  // m.timestamp in the middle would keep a summary index from giving the whole order.
  const bool own_value = summary && nulls_last;
  std::string out = " ORDER BY ";
  if (nulls_last) {
    // IS NULL yields 0 or 1, so sorting on it first, ascending, keeps unknown figures at the end
    // in both directions.
    out += '(';
    out += expression;
    out += " IS NULL) ASC, ";
  }
  out += expression;
  out += direction == SortDirection::Ascending ? " ASC" : " DESC";
  // Ties on another key go newest first, even when that key ascends. Sorting by date already uses
  // the timestamp and goes straight on to arena_id.
  if (key != SearchSortKey::Date) out += own_value ? ", ms.timestamp DESC" : ", m.timestamp DESC";
  out += own_value ? ", ms.arena_id DESC" : ", m.arena_id DESC";
  return out;
}

// Terms found in more battles than this are tested battle by battle as the ordered walk meets them; fewer
// are listed from the trigram index, and the listing stops here, so asking costs little either way.
constexpr std::int64_t kTextIndexBattles = 2000;

// A query of many terms asks about its first few only; the others are read during the walk.
constexpr std::size_t kTextIndexTerms = 8;

// The first column must be the battle's id, as the caller reads column 0. ?1 is the term and ?2
// the cap on rows.
constexpr std::string_view kTextIndexBattlesOf =
    "SELECT rowid FROM indexed_match_text WHERE body LIKE '%' || LOWER(?1) || '%' LIMIT ?2";

}  // namespace

// Meant for statements that name the battle m and the record r and do not join the summary table.
std::string search_order_by(SearchSortKey key, SortDirection direction) { return order_by(key, direction, false); }

// Picks one record per battle with a correlated subquery, so a battle with several recordings
// gives one row and a battle with none gives no row. The choice does not depend on the search
// expression: the WHERE part tests the chosen recording and does not go looking for another that
// would match.
query::QueryBuilder search_statement(const query::QueryExpr& expr, std::span<const query::MapNameEntry> known_maps,
                                     SearchSortKey key, SortDirection direction) {
  QueryBuilder builder;
  builder.push(kSearchSelect)
      .push(
          " FROM indexed_match m JOIN replay_record r ON r.record_id = ( SELECT rr.record_id FROM replay_record rr "
          "WHERE rr.arena_id = m.arena_id")
      .push(kRecordChoice)
      .push(" ) WHERE ");
  query::push_sql(expr, builder, known_maps);
  builder.push(search_order_by(key, direction));
  // One row beyond the limit lets whoever runs the statement tell a full result from a cut one.
  builder.push(" LIMIT ").bind(static_cast<std::int64_t>(SEARCH_RESULT_LIMIT + 1));
  return builder;
}

// Takes the chosen record from the battle's summary row instead of working it out per battle, so a
// battle needs a summary row to be found. The select list is that of search_statement, so the same
// decoder reads both.
query::QueryBuilder indexed_search_statement(const query::QueryExpr& expr,
                                             std::span<const query::MapNameEntry> known_maps, SearchSortKey key,
                                             SortDirection direction, const query::TextIndexChoice& use_text_index) {
  QueryBuilder builder;
  builder.push(kSearchSelect)
      .push(
          " FROM indexed_match m JOIN indexed_match_summary ms ON ms.arena_id = m.arena_id JOIN replay_record r ON "
          "r.record_id = ms.record_id WHERE ");
  query::push_indexed_sql(expr, builder, known_maps, use_text_index);
  builder.push(order_by(key, direction, true));
  builder.push(" LIMIT ").bind(static_cast<std::int64_t>(SEARCH_RESULT_LIMIT + 1));
  return builder;
}

// Prepares, binds and walks one statement on a connection the caller already holds, which lets
// search_matches keep several statements in one transaction. The args are bound in order, the
// first to ?1. on_row gets the statement itself, placed on the current row, and must take what it
// needs before returning.
std::expected<void, DbError> run_on(db::Connection& conn, std::string_view sql, std::span<const query::SqlValue> args,
                                    const std::function<std::expected<void, DbError>(const db::Statement&)>& on_row) {
  auto stmt = KREV_TRY(conn.prepare(sql));
  int index = 1;
  for (const auto& arg : args) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // A bool is bound as the integer 1 or 0, the form column_bool reads back.
          if constexpr (std::is_same_v<T, bool>) {
            stmt.bind(index, std::int64_t{v ? 1 : 0});
          } else if constexpr (std::is_same_v<T, std::string>) {
            // The view points into args, which the caller must keep alive until this function
            // returns.
            stmt.bind(index, std::string_view(v));
          } else {
            stmt.bind(index, v);
          }
        },
        arg);
    ++index;
  }
  while (true) {
    auto row = KREV_TRY(stmt.step());
    if (!row) return {};
    // An error from on_row ends the walk at that row. Rows already handed over are not undone, so
    // the callers discard what they gathered.
    KREV_TRY(on_row(stmt));
  }
}

// Takes a connection for this one statement. Two calls in a row are not one transaction, so a
// write may fall between them.
std::expected<void, DbError> run_sql(const DbPool& pool, std::string_view sql, std::span<const query::SqlValue> args,
                                     const std::function<std::expected<void, DbError>(const db::Statement&)>& on_row) {
  return pool.with_connection([&](db::Connection& conn) { return run_on(conn, sql, args, on_row); });
}

std::expected<void, DbError> run_built(
    const DbPool& pool, const QueryBuilder& builder,
    const std::function<std::expected<void, DbError>(const db::Statement&)>& on_row) {
  return run_sql(pool, builder.sql(), builder.args(), on_row);
}

// Returns, by key, the battles of those players and terms that match few enough, written as an
// array: rows 4, 9 and 12 give "[4,9,12]". A missing key says nothing about matches, just that its
// battles were too many or were not asked for. Run it in the transaction of the search that uses
// the lists, or they may differ from what that search sees.
std::expected<std::map<std::string, std::string>, DbError> battles_from_text_index(db::Connection& conn,
                                                                                   const query::QueryExpr& expr) {
  std::map<std::string, std::string> few;
  std::set<std::string> asked;
  const auto ask = [&](std::string key, std::string_view sql, query::SqlValue value) -> std::expected<bool, DbError> {
    // False tells the caller to stop, because players and terms share one allowance and it is used
    // up. What was gathered so far is still returned.
    if (asked.size() == kTextIndexTerms) return false;
    // A repeated key is not queried again and takes nothing from the allowance.
    if (!asked.insert(key).second) return true;
    // The order fits ?1 and ?2 of kTextIndexBattlesOf, and a player's sql is given the same two
    // values.
    const query::SqlValue args[] = {std::move(value), kTextIndexBattles};
    std::string list = "[";
    std::int64_t battles = 0;
    KREV_TRY(run_on(conn, sql, args, [&](const db::Statement& row) -> std::expected<void, DbError> {
      if (battles++ != 0) list += ',';
      list += std::to_string(row.column_int64(0));
      return {};
    }));
    // Reaching the cap means the listing may have been cut: 1999 rows are a complete list, 2000
    // may not be, and searching with a cut list would lose battles. No rows at all gives "[]",
    // which is kept and says that nothing matches.
    if (battles < kTextIndexBattles) few.emplace(std::move(key), list + "]");
    return true;
  };
  // A player's battles come from the players' indexes at the cost of the few rows read, so they go first.
  for (auto& player : query::indexed_players(expr))
    if (!KREV_TRY(ask(std::move(player.key), player.sql, std::move(player.value)))) return few;
  for (auto& term : query::indexed_text_terms(expr)) {
    // The text serves both as key and as bound value, so it is copied before term is moved away.
    query::SqlValue value = term;
    if (!KREV_TRY(ask(std::move(term), kTextIndexBattlesOf, std::move(value)))) return few;
  }
  return few;
}

// Rows keep the order the database gives them. A failure returns the error alone, without the rows
// read before it, while a search that matches nothing succeeds with no rows.
std::expected<SearchResults, DbError> search_matches(const DbPool& pool, const query::QueryExpr& expr,
                                                     std::span<const query::MapNameEntry> known_maps, SearchSortKey key,
                                                     SortDirection direction) {
  SearchResults results;
  KREV_TRY(pool.with_connection([&](db::Connection& conn) -> std::expected<void, DbError> {
    // One read transaction, so the battles taken from the trigram index are those the statement sees.
    KREV_TRY(conn.execute("BEGIN"));
    // Ends the transaction on error returns as well as on success, so the connection is not handed
    // back with it open. It is set up after BEGIN has succeeded, and the statement walked by
    // run_on is gone by the time it fires.
    struct EndRead {
      db::Connection& conn;
      ~EndRead() { (void)conn.execute("COMMIT"); }
    } end_read{conn};
    const auto few = KREV_TRY(battles_from_text_index(conn, expr));
    const auto builder = indexed_search_statement(expr, known_maps, key, direction,
                                                  [&](const std::string& term) -> std::optional<std::string> {
                                                    const auto it = few.find(term);
                                                    // No list for this term, so its condition has to be
                                                    // tested battle by battle.
                                                    if (it == few.end()) return std::nullopt;
                                                    return it->second;
                                                  });
    // Filled on the first row, because run_on prepares the statement itself and shows it just to
    // the row callback. Later rows reuse the positions.
    std::optional<SearchResultColumns> columns;
    return run_on(conn, builder.sql(), builder.args(), [&](const db::Statement& row) -> std::expected<void, DbError> {
      if (!columns) columns.emplace(row);
      auto decoded = KREV_TRY(decode_search_row(row, *columns));
      results.rows.push_back(std::move(decoded));
      return {};
    });
  }));
  // Exactly SEARCH_RESULT_LIMIT rows means nothing was left out. One more means the list was cut,
  // and that extra row is dropped.
  results.truncated = results.rows.size() > SEARCH_RESULT_LIMIT;
  if (results.truncated) results.rows.resize(SEARCH_RESULT_LIMIT);
  return results;
}

// Works in two passes over the same source: the first makes one summary per replay path, the
// second adds the division mates to them. A path met twice in the first pass keeps the later row.
std::expected<std::map<std::string, ReplayRecordSummary>, DbError> replay_summaries_of_source(const DbPool& pool,
                                                                                              SourceId source) {
  const query::SqlValue args[] = {source.value};
  std::map<std::string, ReplayRecordSummary> summaries;
  KREV_TRY(run_sql(pool, SUMMARIES_OF_SOURCE, args, [&](const db::Statement& row) -> std::expected<void, DbError> {
    auto summary = KREV_TRY(ReplayRecordSummary::from_row(row));
    // The path is copied out first, as the summary itself is moved into the map.
    std::string path = summary.replay_path;
    summaries.insert_or_assign(std::move(path), std::move(summary));
    return {};
  }));
  KREV_TRY(run_sql(pool, MATES_OF_SOURCE, args, [&](const db::Statement& row) -> std::expected<void, DbError> {
    const std::string path = KREV_TRY(required(column_text(row, "replay_path"), "replay_path"));
    std::string name = KREV_TRY(required(column_text(row, "player_name"), "player_name"));
    std::string clan = KREV_TRY(required(column_text(row, "clan"), "clan"));
    // The two queries run separately, so a record indexed between them may have mates but no
    // summary. Such rows are passed over.
    if (auto it = summaries.find(path); it != summaries.end()) {
      it->second.division_mates.emplace_back(std::move(name), std::move(clan));
    }
    return {};
  }));
  return summaries;
}

// Without a source the live one is used, and if there is none the answer is an empty map, not an
// error. Database errors from the summaries are wrapped in IndexError here.
std::expected<std::map<std::string, ReplayRecordSummary>, IndexError> query_row_summaries(
    const DbPool& pool, std::optional<SourceId> source) {
  if (!source) {
    auto live = source_id_for_kind(pool, IndexSourceKind::Live);
    if (!live) return std::unexpected(std::move(live.error()));
    if (!*live) return std::map<std::string, ReplayRecordSummary>{};
    source = **live;
  }
  auto summaries = replay_summaries_of_source(pool, *source);
  if (!summaries) return std::unexpected(IndexError::from(std::move(summaries.error())));
  return std::move(*summaries);
}

// Appends to a statement whose WHERE already holds a condition and whose battle is named m, since
// the pieces begin with AND. A set filter adds an EXISTS of its own and an unset one adds nothing,
// so two filters may be met by different vehicles. A self_tier of 8 asks for a vehicle with
// relation self and tier 8, both bound as values.
void push_self_vehicle_filter(QueryBuilder& builder, const IndexFilter& filter) {
  constexpr std::string_view kExists =
      " AND EXISTS (SELECT 1 FROM indexed_vehicle v WHERE v.arena_id = m.arena_id AND ";
  if (filter.self_species) {
    builder.push(kExists).push("v.relation = ").bind(std::string("self")).push(" AND v.species = ");
    builder.bind(*filter.self_species).push(")");
  }
  if (filter.self_tier) {
    builder.push(kExists).push("v.relation = ").bind(std::string("self")).push(" AND v.tier = ");
    builder.bind(static_cast<std::int64_t>(*filter.self_tier)).push(")");
  }
  // No relation is tested, so the account may be on either side or be the recording player.
  if (filter.player_account_id) {
    builder.push(kExists).push("v.account_id = ").bind(*filter.player_account_id).push(")");
  }
  if (filter.enemy_ship_id) {
    builder.push(kExists).push("v.relation = ").bind(std::string("enemy")).push(" AND v.ship_id = ");
    builder.bind(*filter.enemy_ship_id).push(")");
  }
}

// Faults of structure refuse the whole text, while an unknown operator name drops just its own
// entry: {"a": 5} is an error, but {"a": "nonsense"} gives an empty map.
std::expected<std::map<std::string, query::QueryOp>, std::string> read_operator_preferences(std::string_view text) {
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    return std::unexpected("invalid JSON in operator preferences");
  }
  // Text such as [] or null is valid JSON and gets past the parser, so the shape is checked
  // separately.
  if (!value.is_object()) return std::unexpected("invalid type: expected a map of operator names");
  std::map<std::string, query::QueryOp> prefs;
  // Checked in a pass of its own, so that a refused text logs no warnings and get_ref below cannot
  // throw on a value that is not a string.
  for (const auto& [field, name] : value.items()) {
    if (!name.is_string()) return std::unexpected("invalid type: expected a map of operator names");
  }
  for (const auto& [field, name] : value.items()) {
    const auto& op_name = name.get_ref<const std::string&>();
    std::optional<query::QueryOp> op;
    // Tries the operators by number, which relies on QueryOp running from 0 to QUERY_OP_COUNT - 1
    // without gaps.
    for (std::size_t i = 0; i < query::QUERY_OP_COUNT; ++i) {
      if (query::query_op_name(static_cast<query::QueryOp>(i)) == op_name) op = static_cast<query::QueryOp>(i);
    }
    if (op) {
      prefs.emplace(field, *op);
    } else {
      krev_core::logging::get("quillhaven_config::index::search")
          ->warn("dropping operator preference for {}: unknown operator {}", field, op_name);
    }
  }
  return prefs;
}

}  // namespace quillhaven_config::index
