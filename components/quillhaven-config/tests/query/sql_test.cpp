/*
 * Checks the SQL condition that push_sql makes of a parsed query, first as exact text with its
 * bound values, then by running it on SQLite. compile parses a query at a fixed time and hands
 * back what the QueryBuilder collected. The QuerySqlDatabase fixture fills an in-memory database,
 * and its arenas method places the condition behind a SELECT and gathers the matching battles.
 * That SELECT supplies the aliases m and r used throughout the conditions, so a condition cannot
 * run without it.
 */
#include "quillhaven_config/query/sql.hpp"
#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_config/query/zone.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

namespace quillhaven_config::query {
namespace {

// Midnight UTC on 2024-06-01. Relative dates count back from here: -7d is 1717200000 - 604800 =
// 1716595200.
constexpr Instant kNow{1717200000, 0};

// args stand in the order of the question marks in sql; a change to the order of conditions has to
// move both.
struct Compiled {
  std::string sql;
  std::vector<SqlValue> args;
};

Compiled compile(std::string_view text, std::span<const MapNameEntry> maps = {}) {
  auto parsed = parse_query(text, kNow);
  // EXPECT is used because ASSERT cannot return from a function with a result. error() is read
  // only after a failed parse, and a query that fails leaves the builder empty, so the caller's
  // comparison fails as well.
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().to_string());
  QueryBuilder builder;
  if (parsed) push_sql(*parsed, builder, maps);
  return {builder.sql(), builder.args()};
}

using Args = std::vector<SqlValue>;
std::int64_t I(std::int64_t v) { return v; }
std::string S(std::string v) { return v; }

// A condition about sides first looks up the side the players' rows give the chosen record's recording player;
// the figures anyone's rows give that player come from the record.
#define BY_SIDE                                                                                      \
  "CASE (SELECT s.relation FROM indexed_vehicle s WHERE s.arena_id = m.arena_id AND s.account_id = " \
  "r.self_account_id ORDER BY s.ship_id LIMIT 1) WHEN 'enemy' THEN "
// Opens a parenthesis that each use has to close after its own condition. As a macro it joins the
// neighbouring string literals.
#define ROSTER "EXISTS (SELECT 1 FROM indexed_vehicle v WHERE v.arena_id = m.arena_id AND "
// The vehicle table allows several rows for one account in a battle, told apart by ship. ORDER BY
// with LIMIT 1 settles on one of them, so the subquery yields a single division.
#define DIVISION_OF_RECORDER                                                                        \
  "v.division_id = (SELECT s.division_id FROM indexed_vehicle s WHERE s.arena_id = m.arena_id AND " \
  "s.account_id = r.self_account_id ORDER BY s.ship_id LIMIT 1)"
// For the recording player's own row the figure comes from the record, and for all other rows from
// the vehicle table.
#define ANYONES_PR "CASE WHEN v.account_id = r.self_account_id THEN r.self_pr ELSE v.pr END"

TEST(QuerySql, CompilesLeavesAsSpecified) {
  const ScopedTimeZone utc(TimeZone::utc());
  struct Case {
    std::string_view query;
    std::string_view sql;
    Args args;
  };
  // Sides are relative to the recording player. If the stored rows place that player among the
  // enemies, the first CASE branch swaps the sides: "enemy" becomes self or ally, and "ally"
  // becomes enemy without the player. The condition is written once per branch, so its values
  // repeat, as in AirCarrier, 2, enemy, AirCarrier, 2. Ratings become ranges of pr: good is 1350
  // up to but not including 1550. bad is the lowest band, so >=bad only asks for a figure to be
  // there and <bad can never hold.
  const Case cases[] = {
      {"", "1=1", {}},
      {"map:ocean", "LOWER(m.map) LIKE '%' || LOWER(?) || '%'", {S("ocean")}},
      {"game-mode=pve", "m.game_mode_id = ?", {I(14)}},
      {"date>=-7d", "m.timestamp >= ?", {I(1716595200)}},
      {"build is-set", "m.version_build IS NOT NULL", {}},
      {"outcome!=win", "r.outcome <> ?", {S("win")}},
      {"results-available=true", "r.results_available = ?", {true}},
      {"anyone.tier>=8",
       "EXISTS (SELECT 1 FROM indexed_vehicle v WHERE v.arena_id = m.arena_id AND v.tier >= ?)",
       {I(8)}},
      {"count(relation=enemy and class=cv)>=2",
       BY_SIDE "(SELECT COUNT(*) FROM indexed_vehicle v WHERE v.arena_id = m.arena_id AND (v.relation IN ('self', "
               "'ally') AND v.species = ?)) >= ? ELSE (SELECT COUNT(*) FROM indexed_vehicle v WHERE v.arena_id = "
               "m.arena_id AND (v.relation = ? AND v.species = ?)) >= ? END",
       {S("AirCarrier"), I(2), S("enemy"), S("AirCarrier"), I(2)}},
      {"ally.tier=8",
       BY_SIDE ROSTER "((v.relation = 'enemy' AND v.account_id IS NOT r.self_account_id) AND v.tier = ?)) WHEN 'ally' "
                      "THEN " ROSTER
                      "((v.relation IN ('self', 'ally') AND v.account_id IS NOT r.self_account_id) AND v.tier = ?)) "
                      "ELSE " ROSTER "(v.relation = ? AND v.tier = ?)) END",
       {I(8), I(8), S("ally"), I(8)}},
      {"any(relation!=enemy and pr>1)",
       BY_SIDE ROSTER "(NOT (v.relation IN ('self', 'ally')) AND " ANYONES_PR " > ?)) ELSE " ROSTER
                      "(v.relation <> ? AND " ANYONES_PR " > ?)) END",
       {1.0, S("enemy"), 1.0}},
      {"enemy.pr>1",
       BY_SIDE ROSTER "(v.relation IN ('self', 'ally') AND v.pr > ?)) ELSE " ROSTER
                      "(v.relation = ? AND v.pr > ?)) END",
       {1.0, S("enemy"), 1.0}},
      {"none(name:bob)",
       "NOT EXISTS (SELECT 1 FROM indexed_vehicle v WHERE v.arena_id = m.arena_id AND LOWER(v.player_name) LIKE '%' || "
       "LOWER(?) || '%')",
       {S("bob")}},
      {"any(rating>=bad)",
       "EXISTS (SELECT 1 FROM indexed_vehicle v WHERE v.arena_id = m.arena_id AND " ANYONES_PR " IS NOT NULL)",
       {}},
      {"any(rating<bad)", "EXISTS (SELECT 1 FROM indexed_vehicle v WHERE v.arena_id = m.arena_id AND 1=0)", {}},
      {"any(rating>super-unicum)",
       "EXISTS (SELECT 1 FROM indexed_vehicle v WHERE v.arena_id = m.arena_id AND 1=0)",
       {}},
      {"any(rating=good)",
       "EXISTS (SELECT 1 FROM indexed_vehicle v WHERE v.arena_id = m.arena_id AND (" ANYONES_PR " >= ? AND " ANYONES_PR
       " < ?))",
       {1350.0, 1550.0}},
      {"any(rating!=bad)",
       "EXISTS (SELECT 1 FROM indexed_vehicle v WHERE v.arena_id = m.arena_id AND NOT (" ANYONES_PR " < ?))",
       {750.0}},
      {"any(division!=mine)",
       BY_SIDE ROSTER
       "NOT ((v.division_id IS NOT NULL AND v.relation = 'enemy' AND " DIVISION_OF_RECORDER "))) ELSE " ROSTER
       "NOT ((v.division_id IS NOT NULL AND v.relation IN ('self', 'ally') AND " DIVISION_OF_RECORDER "))) END",
       {}},
      {"yamato",
       "(LOWER(m.map) LIKE '%' || LOWER(?) || '%' OR EXISTS (SELECT 1 FROM indexed_vehicle v WHERE v.arena_id = "
       "m.arena_id AND (LOWER(v.player_name) LIKE '%' || LOWER(?) || '%' OR LOWER(v.clan) LIKE '%' || LOWER(?) || '%' "
       "OR LOWER(v.ship_name) LIKE '%' || LOWER(?) || '%')))",
       {S("yamato"), S("yamato"), S("yamato"), S("yamato")}},
      {"not (build=1 or build=2)", "NOT ((m.version_build = ? OR m.version_build = ?))", {I(1), I(2)}},
      {"date=2024-06-01", "(m.timestamp >= ? AND m.timestamp < ?)", {I(1717200000), I(1717286400)}},
      {"date!=2024-06-01", "(m.timestamp < ? OR m.timestamp >= ?)", {I(1717200000), I(1717286400)}},
  };
  for (const auto& c : cases) {
    const Compiled compiled = compile(c.query);
    EXPECT_EQ(compiled.sql, c.sql) << c.query;
    // Text and values are checked separately, since the right SQL with values in the wrong order
    // would compare the wrong columns.
    EXPECT_EQ(compiled.args, c.args) << c.query;
  }
}
#undef BY_SIDE
#undef ROSTER
#undef DIVISION_OF_RECORDER
#undef ANYONES_PR

TEST(QuerySql, WidensMapComparisonsWithKnownDisplayNames) {
  // Two entries share a display name apart from case. Names are compared without regard to case,
  // so map=X has to bring in both a and b.
  const MapNameEntry maps[] = {{"a", "X"}, {"b", "x"}, {"c", "Ocean"}};
  Compiled eq = compile("map=X", maps);
  EXPECT_EQ(eq.sql, "(LOWER(m.map) = LOWER(?) OR m.map IN (?, ?))");
  EXPECT_EQ(eq.args, (Args{S("X"), S("a"), S("b")}));
  const MapNameEntry one[] = {{"a", "X"}};
  // The negated form joins with AND and NOT IN: a map is left out if either its stored name or its
  // display name is X.
  Compiled ne = compile("map!=X", one);
  EXPECT_EQ(ne.sql, "(LOWER(m.map) <> LOWER(?) AND m.map NOT IN (?))");
  EXPECT_EQ(ne.args, (Args{S("X"), S("a")}));
  // "cea" occurs within "Ocean", so only c is added after the typed text.
  Compiled contains = compile("map:cea", maps);
  EXPECT_EQ(contains.args, (Args{S("cea"), S("c")}));
}

TEST(QuerySql, WritesNothingForAValueOfTheWrongKind) {
  QueryBuilder builder;
  // Build holds an integer, so a string cannot be compared with it. The condition becomes one that
  // is never true and binds nothing, which keeps question marks and values in step.
  push_sql(QueryExpr::Compare{MatchField::Build, QueryOp::Eq, std::string("x")}, builder, {});
  EXPECT_EQ(builder.sql(), "1=0");
  EXPECT_TRUE(builder.args().empty());
}

// start is the first second of the day and end the first second after it, both in UTC seconds.
struct DayCase {
  const char* zone;
  std::string_view day;
  std::int64_t start;
  std::int64_t end;
};

// The end has to be found as the start of the next day, not by adding 86400. Havana gives
// 1699246800 - 1699156800 = 90000 seconds, or 25 hours; Sao Paulo and Berlin give 82800, or 23. In
// Berlin the change comes after midnight, so only the end is affected.
TEST(QuerySql, CoversTheWholeLocalDayAcrossDaylightSavingChanges) {
  const DayCase cases[] = {
      {"Etc/GMT-2", "2024-06-01", 1717192800, 1717279200},
      // Clocks go back at 01:00: midnight happens twice, the day has 25 hours.
      {"America/Havana", "2023-11-05", 1699156800, 1699246800},
      // Clocks jump from 00:00 to 01:00: the day starts at 01:00 and has 23 hours.
      {"America/Sao_Paulo", "2018-11-04", 1541300400, 1541383200},
      // The day after a midnight gap starts at its own midnight.
      {"America/Sao_Paulo", "2018-11-03", 1541214000, 1541300400},
      {"Europe/Berlin", "2024-03-31", 1711839600, 1711922400},
      {"UTC", "2024-02-29", 1709164800, 1709251200},
  };
  for (const auto& c : cases) {
    // The day is turned into instants while compiling, so the zone has to be in force before
    // compile is called.
    const ScopedTimeZone zone(*TimeZone::named(c.zone));
    const Compiled compiled = compile("date=" + std::string(c.day));
    EXPECT_EQ(compiled.args, (Args{I(c.start), I(c.end)})) << c.zone << " " << c.day;
  }
}

// A real database with the index tables and a few battles.
class QuerySqlDatabase : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test and the database lives in memory, so no test sees
  // another's changes.
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    // Account 10 records all three battles. Battle 1 has two enemy carriers, one without a pr.
    // Battle 2 has a lower-tier enemy with no realm. Battle 3 has no enemies, and its build, pr
    // and results are missing. The expected sets below rest on these gaps, so check them when
    // changing a row.
    exec(R"sql(
      CREATE TABLE indexed_match (arena_id INTEGER PRIMARY KEY, timestamp INTEGER NOT NULL, map TEXT NOT NULL,
        game_mode TEXT NOT NULL, game_type TEXT NOT NULL, match_group TEXT NOT NULL, version_build INTEGER,
        game_mode_id INTEGER);
      CREATE TABLE replay_record (record_id INTEGER PRIMARY KEY, arena_id INTEGER NOT NULL, source_id INTEGER NOT NULL,
        replay_path TEXT NOT NULL, file_mtime INTEGER, outcome TEXT NOT NULL, self_account_id INTEGER,
        self_ship_id INTEGER, self_survived INTEGER, self_damage INTEGER, self_kills INTEGER, self_pr REAL,
        results_available INTEGER NOT NULL, indexed_at INTEGER NOT NULL);
      CREATE TABLE indexed_vehicle (arena_id INTEGER NOT NULL, account_id INTEGER NOT NULL, player_name TEXT NOT NULL,
        clan TEXT NOT NULL, realm TEXT, ship_id INTEGER NOT NULL, ship_index TEXT NOT NULL, ship_name TEXT NOT NULL,
        nation TEXT NOT NULL, species TEXT NOT NULL, tier INTEGER NOT NULL, relation TEXT NOT NULL, division_id INTEGER,
        survived INTEGER, damage INTEGER, kills INTEGER, spotting INTEGER, potential INTEGER, received INTEGER, pr REAL,
        is_test_ship INTEGER NOT NULL, disconnected INTEGER, is_stream_sniper INTEGER, sniper_twitch_login TEXT,
        PRIMARY KEY (arena_id, account_id, ship_id));
      INSERT INTO indexed_match VALUES
        (1, 1717236000, 'spaces/16_OC_bees_to_honey', 'Domination', 'RandomBattle', 'pvp', 8000, 7),
        (2, 1717322400, 'spaces/19_OC_prey', 'Standard', 'RankedBattle', 'ranked', 8001, 1),
        (3, 1717408800, 'spaces/16_OC_bees_to_honey', 'Domination', 'CooperativeBattle', 'pve', NULL, 14);
      INSERT INTO replay_record VALUES
        (1, 1, 1, 'a.krevreplay', 1, 'win', 10, 100, 1, 50000, 2, 1600.0, 1, 5),
        (2, 2, 1, 'b.krevreplay', 1, 'loss', 10, 200, 0, 20000, 0, 900.0, 1, 5),
        (3, 3, 1, 'c.krevreplay', 1, 'draw', 10, 100, 1, 30000, 1, NULL, 0, 5);
      INSERT INTO indexed_vehicle VALUES
        (1, 10, 'Me', 'OWN', 'eu', 100, 'PASB001', 'Yamato', 'japan', 'Battleship', 10, 'self', 5, 1, 50000, 2, 10, 0, 0, 1600.0, 0, 0, 0, NULL),
        (1, 11, 'Mate', 'OWN', 'eu', 300, 'PASD001', 'Shimakaze', 'japan', 'Destroyer', 10, 'ally', 5, 1, 10, 0, 0, 0, 0, 2500.0, 0, 0, 0, NULL),
        (1, 20, 'Bob', 'FOE', 'eu', 400, 'PASA001', 'Midway', 'usa', 'AirCarrier', 10, 'enemy', NULL, 0, 10, 0, 0, 0, 0, NULL, 0, 0, 1, 'bobtv'),
        (1, 21, 'Carl', 'FOE', 'eu', 400, 'PASA001', 'Midway', 'usa', 'AirCarrier', 10, 'enemy', 9, 0, 10, 0, 0, 0, 0, 1200.0, 0, 0, 0, NULL),
        (2, 10, 'Me', 'OWN', 'eu', 200, 'PBSC001', 'Hindenburg', 'germany', 'Cruiser', 10, 'self', NULL, 0, 20000, 0, 0, 0, 0, 900.0, 0, 0, 0, NULL),
        (2, 20, 'bobby', '', NULL, 300, 'PASD001', 'Shimakaze', 'japan', 'Destroyer', 8, 'enemy', NULL, 1, 5, 0, 0, 0, 0, 1400.0, 0, 1, 0, NULL),
        (3, 10, 'Me', 'OWN', 'eu', 100, 'PASB001', 'Yamato', 'japan', 'Battleship', 10, 'self', NULL, 1, 30000, 1, 0, 0, 0, NULL, 0, 0, 0, NULL);
    )sql");
  }
  // Runs even if SetUp failed part way; closing a null handle does nothing.
  void TearDown() override { sqlite3_close(db_); }

  void exec(const char* sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  }

  // Returns the battles for which the condition holds. The join gives one row per record, and the
  // set folds repeats of a battle.
  std::set<std::int64_t> arenas(std::string_view query, std::span<const MapNameEntry> maps = {}) {
    QueryBuilder builder;
    builder.push("SELECT m.arena_id FROM indexed_match m JOIN replay_record r ON r.arena_id = m.arena_id WHERE ");
    auto parsed = parse_query(query, kNow);
    EXPECT_TRUE(parsed) << query;
    // The EXPECT above does not stop the function, so a failed parse has to leave here before its
    // result is used.
    if (!parsed) return {};
    push_sql(*parsed, builder, maps);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, builder.sql().c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << builder.sql() << ": " << sqlite3_errmsg(db_);
    // SQLite numbers its parameters from 1, not 0.
    int index = 1;
    for (const auto& arg : builder.args()) {
      std::visit(
          [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
              // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend on
              // how long the string lives.
              sqlite3_bind_text(stmt, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            } else if constexpr (std::is_same_v<T, double>) {
              sqlite3_bind_double(stmt, index, v);
            } else {
              // Integers and booleans both end up here; true is bound as 1, which is how the
              // tables store flags.
              sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(v));
            }
          },
          arg);
      ++index;
    }
    // SQLite treats an unbound parameter as NULL without an error, so a missing value would
    // otherwise show up only as a wrong result.
    EXPECT_EQ(sqlite3_bind_parameter_count(stmt), static_cast<int>(builder.args().size()));
    std::set<std::int64_t> out;
    while (sqlite3_step(stmt) == SQLITE_ROW) out.insert(sqlite3_column_int64(stmt, 0));
    // The statement must be gone before TearDown, because sqlite3_close refuses to close a
    // connection with open statements.
    sqlite3_finalize(stmt);
    return out;
  }

  sqlite3* db_ = nullptr;
};

TEST_F(QuerySqlDatabase, FindsTheExpectedBattles) {
  const ScopedTimeZone utc(TimeZone::utc());
  using Set = std::set<std::int64_t>;
  // Some rows turn on a detail. Adjacent terms such as anyone.ship=400 anyone.tier<10 may be met
  // by different players, yet no battle has both. 25k means 25000, which leaves out battle 2 with
  // 20000. A percent sign in a value still works as a LIKE wildcard and so finds all three. The
  // value with the quote and semicolon is bound as data and matches no map.
  const std::pair<std::string_view, Set> cases[] = {
      {"", {1, 2, 3}},
      {"map:bees", {1, 3}},
      {"yamato", {1, 3}},
      {"bob", {1, 2}},
      {"outcome=win or outcome=draw", {1, 3}},
      {"game-mode=pve", {3}},
      {"game-mode=domination", {1}},
      {"build is-not-set", {3}},
      {"date=2024-06-02", {2}},
      {"date!=2024-06-02", {1, 3}},
      {"date>=2024-06-02", {2, 3}},
      {"results-available=false", {3}},
      {"enemy.class=cv", {1}},
      {"count(relation=enemy and class=cv)>=2", {1}},
      {"count(relation=enemy)=0", {3}},
      {"none(relation=enemy)", {3}},
      {"div.class=dd", {1}},
      {"any(division=mine and relation=ally)", {1}},
      {"any(rating=super-unicum)", {1}},
      {"any(rating=unicum)", {}},
      {"any(rating>=great)", {1}},
      {"any(pr is-not-set) and not any(relation=enemy)", {3}},
      {"anyone.sniper=true", {1}},
      {"anyone.sniper-login:bob", {1}},
      {"enemy.realm is-not-set", {2}},
      {"anyone.ship=400 anyone.tier<10", {}},
      {"self.damage>=25k", {1, 3}},
      {"any(disconnected=yes)", {2}},
      {"map:\"%\"", {1, 2, 3}},
      {"map:\"'); DROP TABLE indexed_match; --\"", {}},
  };
  for (const auto& [query, expected] : cases) EXPECT_EQ(arenas(query), expected) << query;
  // Running a plain query after the table shows that all rows are still there.
  EXPECT_EQ(arenas(""), (Set{1, 2, 3})) << "the table survived the quoted value";
}

TEST_F(QuerySqlDatabase, MatchesDisplayNamesOfKnownMaps) {
  // The display names do not occur in the stored paths, so these matches can only come through the
  // list.
  const MapNameEntry maps[] = {{"spaces/19_OC_prey", "Trap"}, {"spaces/16_OC_bees_to_honey", "Hotspot"}};
  EXPECT_EQ(arenas("map=trap", maps), (std::set<std::int64_t>{2}));
  EXPECT_EQ(arenas("map!=Trap", maps), (std::set<std::int64_t>{1, 3}));
  EXPECT_EQ(arenas("map:spot", maps), (std::set<std::int64_t>{1, 3}));
}

}  // namespace
}  // namespace quillhaven_config::query
