/*
 * Runs the index's search and summary reads on small databases filled with literal SQL and
 * compares the rows, their order and the errors they give. A typical test inserts battles, players
 * and replay records, turns a query text into an expression with parse() and hands it to
 * search_matches. The tests about battles recorded more than once also run the statement from
 * search_statement directly, so both ways of answering must agree on which recording a battle
 * shows. Several tests change the database between checks, so their steps depend on the order they
 * stand in.
 */
#include "quillhaven_config/index/search.hpp"
#include "quillhaven_config/query/parse.hpp"

#include "../support/migrated_db.hpp"

namespace quillhaven_config::index {
namespace {

using IndexDb = qh_test::MigratedDb;

// value() throws when the text does not parse, so a mistyped query ends the test instead of
// searching for something else. Every query is parsed with the same Instant{0, 0}.
query::QueryExpr parse(std::string_view text) { return query::parse_query(text, query::Instant{0, 0}).value(); }

// Keeps the order of the rows, so comparing the ids checks the sorting as well as the selection.
std::vector<std::int64_t> arenas(const SearchResults& results) {
  std::vector<std::int64_t> out;
  for (const auto& row : results.rows) out.push_back(row.arena_id);
  return out;
}

TEST(SearchOrderBy, WritesTheKeyAndTieBreaks) {
  EXPECT_EQ(search_order_by(SearchSortKey::Date, SortDirection::Descending),
            " ORDER BY m.timestamp DESC, m.arena_id DESC");
  // SQLite sorts NULL before numbers, so without the leading IS NULL term battles with no damage
  // figure would head the ascending list.
  EXPECT_EQ(search_order_by(SearchSortKey::Damage, SortDirection::Ascending),
            " ORDER BY (r.self_damage IS NULL) ASC, r.self_damage ASC, m.timestamp DESC, m.arena_id DESC");
  // The Mode key sorts by game_type, not by the game_mode column.
  EXPECT_EQ(search_order_by(SearchSortKey::Mode, SortDirection::Ascending),
            " ORDER BY m.game_type ASC, m.timestamp DESC, m.arena_id DESC");
}

// Battles 1..n at times 1000*n with one record each.
void fill_battles(const IndexDb& db, int n) {
  // Needs a database without matches, because the records are made from whatever indexed_match
  // holds by then. The recursive part yields 1 before it tests n, so even n = 0 would create one
  // battle. Damage is the id modulo 7: battle 8 gets 1.
  db.fill(
      "INSERT INTO index_source VALUES (1, 's', 'live', '/s', 0);"
      "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < " +
      std::to_string(n) +
      ") "
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) "
      "SELECT n, n * 1000, 'map' || n, 'Domination', 'RandomBattle', 'pvp' FROM k;"
      "INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_damage, "
      "results_available, indexed_at) SELECT arena_id, 1, '/s/' || arena_id, 1, 'win', arena_id % 7, 1, 1 "
      "FROM indexed_match;");
}

TEST(SearchMatches, ReturnsAtMost500RowsAndSaysWhenThereWereMore) {
  IndexDb db;
  // 501 battles are the fewest that go over the limit. Newest first, battle 501 leads and battle 1
  // is the one left out.
  fill_battles(db, 501);
  auto all = search_matches(db.pool, parse(""), {}, SearchSortKey::Date, SortDirection::Descending).value();
  EXPECT_EQ(all.rows.size(), 500u);
  EXPECT_TRUE(all.truncated);
  EXPECT_EQ(all.rows.front().arena_id, 501);

  // Leaves exactly 500 battles, the boundary case: a full result must not be reported as
  // truncated.
  db.fill("DELETE FROM indexed_match WHERE arena_id = 1;");
  auto exact = search_matches(db.pool, parse(""), {}, SearchSortKey::Date, SortDirection::Ascending).value();
  EXPECT_EQ(exact.rows.size(), 500u);
  EXPECT_FALSE(exact.truncated);
  EXPECT_EQ(exact.rows.front().arena_id, 2);

  auto none = search_matches(db.pool, parse("map:nowhere"), {}, SearchSortKey::Date, SortDirection::Ascending).value();
  EXPECT_TRUE(none.rows.empty());
  EXPECT_FALSE(none.truncated);
}

TEST(SearchMatches, PicksOneRecordPerBattleAndDecodesStoredOddities) {
  IndexDb db;
  // Battle 1 has an undated record indexed at 9 and a dated one indexed at 1; battle 2 has two
  // records with the same file time, indexed at 1 and 2. Battles 3 to 5 have one record each and
  // fill up the outcomes for the sort.
  db.fill(
      "INSERT INTO index_source VALUES (1, 'a', 'live', '/a', 0), (2, 'b', 'imported_dir', '/b', 0);"
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group, version_build, "
      "game_mode_id) VALUES (1, 253402207201, 'm', 'g', 't', 'p', NULL, 14), (2, 500, 'm', 'g', 't', 'p', 3, NULL),"
      "(3, 600, 'm', 'g', 't', 'p', NULL, NULL), (4, 700, 'm', 'g', 't', 'p', NULL, NULL),"
      "(5, 800, 'm', 'g', 't', 'p', NULL, NULL);"
      "INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_pr, self_survived, "
      "results_available, indexed_at) VALUES"
      "(1, 1, '/a/1', NULL, 'Win', 1500, 1, 1, 9), (1, 2, '/b/1', 10, 'loss', NULL, 0, 0, 1),"
      "(2, 1, '/a/2', 10, 'draw', NULL, NULL, 1, 1), (2, 2, '/b/2', 10, 'win', NULL, NULL, 1, 2),"
      "(3, 1, '/a/3', 1, 'loss', NULL, NULL, 1, 1), (4, 1, '/a/4', 1, 'win', NULL, NULL, 1, 1),"
      "(5, 1, '/a/5', 1, 'draw', NULL, NULL, 1, 1);");
  auto results = search_matches(db.pool, parse(""), {}, SearchSortKey::Outcome, SortDirection::Descending).value();
  ASSERT_EQ(results.rows.size(), 5u);
  // Wins, then draws, then losses, then anything else; newest first within each.
  EXPECT_EQ(arenas(results), (std::vector<std::int64_t>{4, 2, 5, 1, 3}));
  // Battle 1 is fourth because its dated record says loss; the undated one, stored as "Win", takes
  // no part in the sort.
  const auto& first_battle = results.rows[3];
  EXPECT_EQ(first_battle.replay_path, "/b/1");  // the record with a file time
  // The sort works on the stored value, so battle 1 still comes before battle 3 (time 600) among
  // the losses although its decoded time is 0.
  EXPECT_EQ(first_battle.timestamp, 0);         // beyond the representable range
  EXPECT_EQ(first_battle.game_mode_id, std::optional<std::int32_t>(14));
  EXPECT_EQ(first_battle.self_survived, std::optional<bool>(false));
  EXPECT_EQ(results.rows[1].replay_path, "/b/2");  // equal file times: the later indexed record

  // Both records of battle 1 are dated now. The one at /a/1 has the later file time (20 against
  // 10) and the later indexed_at (9 against 1), so the choice moves to it.
  db.fill("UPDATE replay_record SET file_mtime = 20 WHERE replay_path = '/a/1';");
  // Battle 1 is the one battle with a game_mode_id, and the mode term finds it although its
  // game_mode text is just 'g'.
  auto again = search_matches(db.pool, parse("game-mode=pve"), {}, SearchSortKey::Date, SortDirection::Ascending);
  ASSERT_EQ(again.value().rows.size(), 1u);
  EXPECT_EQ(again->rows[0].replay_path, "/a/1");
  EXPECT_EQ(again->rows[0].outcome, Outcome::Unknown);  // stored as "Win"
  EXPECT_EQ(again->rows[0].self_pr, std::optional<double>(1500.0));
}

// The damage is the self_damage of the row found, so it tells which recording's figures were read.
// It is ignored when there is no path.
struct RowCase {
  const char* query;
  std::optional<std::string> path;  // none: no row
  std::optional<std::int64_t> damage;
};

// Each query finds the one row of `path` with `damage`, or no row, through the plain statement and through the
// summary rows alike.
void expect_rows(const IndexDb& db, const std::vector<RowCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const auto expr = parse(c.query);
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> plain;
    // The first way: the built statement is run as it is, and the callback decodes each row,
    // passing a decoding error back instead of storing a row. A failed ASSERT leaves this helper
    // alone, so the calling test carries on with its next step.
    ASSERT_TRUE(run_built(db.pool, search_statement(expr, {}, SearchSortKey::Date, SortDirection::Descending),
                          [&](const db::Statement& row) -> std::expected<void, DbError> {
                            auto decoded = SearchResultRow::from_row(row);
                            if (!decoded) return std::unexpected(decoded.error());
                            plain.emplace_back(decoded->replay_path, decoded->self_damage);
                            return {};
                          }));
    const auto rows = search_matches(db.pool, expr, {}, SearchSortKey::Date, SortDirection::Descending).value().rows;
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> indexed;
    for (const auto& row : rows) indexed.emplace_back(row.replay_path, row.self_damage);
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> expected;
    // With no path the expected list stays empty. Comparing whole lists also catches a battle that
    // comes back twice, once for each recording.
    if (c.path) expected.emplace_back(*c.path, c.damage);
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(indexed, expected);
  }
}

// Three recordings of one battle: red's, and two of blue's, the later without figures (its build's data did not
// fit, so the players kept the figures they had). The row reads the recording with figures, and the terms about
// the recording player read what the row shows, whatever the players' rows hold.
TEST(SearchMatches, TheRowAndTheRecordingPlayersTermsReadOneRecordingOfABattleRecordedThrice) {
  IndexDb db;
  // Record 3 was indexed last (9 against 5) but has no results, so picking by indexed_at alone
  // would show a row without damage. The stored relations follow blue's view: blue is 'self' and
  // red 'enemy'.
  db.fill(
      "INSERT INTO index_source VALUES (1, 'a', 'live', '/a', 0);"
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
      "(1, 500, 'm', 'Domination', 'RandomBattle', 'pvp');"
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation, "
      "species, tier, relation, damage, kills, survived, is_test_ship) VALUES "
      "(1, 10, 'red', '', 7, 'PJSD', 'Kagero', 'japan', 'Destroyer', 8, 'enemy', 600, 0, 0, 0),"
      "(1, 20, 'blue', '', 8, 'PASB', 'Iowa', 'usa', 'Battleship', 9, 'self', 2334, 1, 1, 0);"
      "INSERT INTO replay_record (record_id, arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, "
      "self_ship_id, self_survived, self_damage, self_kills, results_available, indexed_at) VALUES "
      "(1, 1, 1, '/a/red', 1, 'loss', 10, 7, 0, 600, 0, 1, 5), (2, 1, 1, '/a/blue', 1, 'win', 20, 8, 1, 2334, 1, 1, 5),"
      "(3, 1, 1, '/a/blue-again', 1, 'win', 20, 8, 1, NULL, NULL, 0, 9);");
  // Red's record has 600 damage, yet me.damage<1000 finds nothing, because the battle's row is
  // blue's and "me" is tested against that row alone.
  expect_rows(db, {{"", "/a/blue", 2334},
                   {"me.damage>2000", "/a/blue", 2334},
                   {"me.damage<1000", std::nullopt, {}},
                   {"me.kills=1", "/a/blue", 2334},
                   {"me.damage is-set", "/a/blue", 2334}});
  // A later recording without results emptied the players' figures; the row still shows the record's.
  db.fill("UPDATE indexed_vehicle SET damage = NULL, kills = NULL, survived = NULL;");
  // Blue's 2334 now exists in the record alone. Red's figures are not filled in from red's own
  // record, since the row isn't that one; so enemy.damage counts as not set, and no player other
  // than blue has more than 2000.
  expect_rows(db, {{"me.damage>2000", "/a/blue", 2334},
                   {"me.damage is-not-set", std::nullopt, {}},
                   {"me.survived=true", "/a/blue", 2334},
                   {"any.damage>2000", "/a/blue", 2334},  // the recording player among anyone: the record's
                   {"any(damage>2000 and relation!=self)", std::nullopt, {}},
                   {"enemy.damage is-not-set", "/a/blue", 2334}});
  // Blue's one recording with figures went: red's has more figures than blue's other one, so the row is red's
  // although the players still say blue recorded.
  db.fill(
      "DELETE FROM replay_record WHERE record_id = 2; UPDATE indexed_vehicle SET damage = 2334 WHERE account_id = 20;");
  // Seen from red's record, blue is the enemy although stored as 'self', so the 2334 in blue's
  // player row answers enemy.damage, while me.damage reads red's 600.
  expect_rows(db, {{"", "/a/red", 600},
                   {"me.damage>2000", std::nullopt, {}},
                   {"me.damage is-not-set", std::nullopt, {}},
                   {"me.name=red", "/a/red", 600},
                   {"enemy.damage>2000", "/a/red", 600}});
  // Without blue's other recording "me" is still red, whose record the row shows.
  db.fill("DELETE FROM replay_record WHERE record_id = 3;");
  // Blue is still marked 'self' in the player rows, so me.name=blue would match if the term read
  // the stored relation.
  expect_rows(db, {{"", "/a/red", 600},
                   {"me.damage>2000", std::nullopt, {}},
                   {"me.damage<1000", "/a/red", 600},
                   {"me.name=red", "/a/red", 600},
                   {"me.name=blue", std::nullopt, {}}});
}

// One battle recorded by blue and navy of one side and by red of the other; the players' rows hold blue's view,
// in which red's division has the number of blue's. Whichever recording the row shows, who is ally, enemy or
// in the own division, and the recording player's figures among anyone's, are as that recording saw them.
TEST(SearchMatches, RelationsDivisionAndAnyonesTermsReadTheRecordingTheRowShows) {
  IndexDb db;
  // Both sides use division number 5, so comparing the number alone would put cyan and pink
  // together. Red's damage is NULL in the player row and 600 in red's record, which shows where a
  // term took the figure from. Red's record was indexed last (9 against 5), yet blue's is shown as
  // long as it exists.
  db.fill(
      "INSERT INTO index_source VALUES (1, 'a', 'live', '/a', 0);"
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
      "(1, 500, 'm', 'Domination', 'RandomBattle', 'pvp');"
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation, "
      "species, tier, relation, division_id, damage, kills, is_test_ship) VALUES "
      "(1, 20, 'blue', '', 8, 'PASB', 'Iowa', 'usa', 'Battleship', 9, 'self', 5, 2334, 1, 0),"
      "(1, 21, 'cyan', '', 9, 'PASC', 'Baltimore', 'usa', 'Cruiser', 9, 'ally', 5, 1500, 0, 0),"
      "(1, 22, 'navy', '', 6, 'PASD', 'Fletcher', 'usa', 'Destroyer', 9, 'ally', NULL, 1200, 2, 0),"
      "(1, 10, 'red', '', 7, 'PJSD', 'Kagero', 'japan', 'Destroyer', 8, 'enemy', 5, NULL, NULL, 0),"
      "(1, 11, 'pink', '', 3, 'PJSC', 'Mogami', 'japan', 'Cruiser', 8, 'enemy', 5, 1500, 0, 0);"
      "INSERT INTO replay_record (record_id, arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, "
      "self_ship_id, self_damage, self_kills, results_available, indexed_at) VALUES "
      "(1, 1, 1, '/a/red', 1, 'loss', 10, 7, 600, 0, 1, 9), (2, 1, 1, '/a/blue', 1, 'win', 20, 8, 2334, 1, 1, 5),"
      "(3, 1, 1, '/a/navy', 1, 'win', 22, 6, 1200, 2, 1, 5);");
  // Blue's recording: the rows' own view.
  expect_rows(db, {{"ally.name=cyan", "/a/blue", 2334},
                   {"ally.name=pink", std::nullopt, {}},
                   {"enemy.name=red", "/a/blue", 2334},
                   {"count(relation=ally)=2 count(relation=enemy)=2", "/a/blue", 2334},
                   {"any(relation!=enemy and name=navy)", "/a/blue", 2334},
                   {"div.name=cyan", "/a/blue", 2334},
                   {"div.name=pink", std::nullopt, {}},
                   {"any.damage<1000", std::nullopt, {}}});
  // Red's recording: the rows' enemies are its allies, and its division is red's on red's side.
  db.fill("DELETE FROM replay_record WHERE record_id = 2;");
  // Red is "me" here, which leaves pink as the one ally and blue, cyan and navy as the three
  // enemies. The stored damages are 2334, 1500, 1200 and 1500 with NULL for red, so
  // any.damage<1000 matches through the 600 of red's record, and for the same reason no player's
  // damage counts as not set.
  expect_rows(db, {{"", "/a/red", 600},
                   {"ally.name=pink", "/a/red", 600},
                   {"ally.name=cyan", std::nullopt, {}},
                   {"ally.name=red", std::nullopt, {}},
                   {"enemy.name=blue", "/a/red", 600},
                   {"enemy.name=pink", std::nullopt, {}},
                   {"count(relation=ally)=1 count(relation=enemy)=3", "/a/red", 600},
                   {"none(relation=ally and name=blue)", "/a/red", 600},
                   {"any(relation!=enemy and name=navy)", std::nullopt, {}},
                   {"any(relation!=ally and name=pink)", std::nullopt, {}},
                   {"div.name=pink", "/a/red", 600},
                   {"div.name=red", "/a/red", 600},
                   {"div.name=cyan", std::nullopt, {}},
                   {"any(division!=mine and name=cyan)", "/a/red", 600},
                   {"any.damage<1000", "/a/red", 600},
                   {"any(damage is-not-set)", std::nullopt, {}}});
  // Navy's recording, of the rows' side: the rows' own recording player is an ally, and navy is in no division.
  db.fill("DELETE FROM replay_record WHERE record_id = 1;");
  // From navy's place blue and cyan are the two allies, and red and pink the two enemies. Navy's
  // division is NULL, and that must not equal another player's division, missing or not, so
  // division=mine matches nobody.
  expect_rows(db, {{"", "/a/navy", 1200},
                   {"ally.name=blue", "/a/navy", 1200},
                   {"ally.name=navy", std::nullopt, {}},
                   {"enemy.name=red", "/a/navy", 1200},
                   {"count(relation=ally)=2 count(relation=enemy)=2", "/a/navy", 1200},
                   {"any(division=mine)", std::nullopt, {}},
                   {"div.name=cyan", std::nullopt, {}}});
}

// Recorded by each side in the same second: the players hold the view of the recording indexed last, so its
// record is the row, and the recording player's terms test the player that row shows; when the players come
// to hold the other view, the row follows.
TEST(SearchMatches, ABattleRecordedByBothSidesShowsTheRecordingItsPlayersDescribe) {
  IndexDb db;
  // The two records tie on file time, indexed_at and available results, so what decides between
  // them is which player is stored as 'self'.
  db.fill(
      "INSERT INTO index_source VALUES (1, 'a', 'live', '/a', 0);"
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
      "(1, 500, 'm', 'Domination', 'RandomBattle', 'pvp');"
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation, "
      "species, tier, relation, damage, kills, is_test_ship) VALUES "
      "(1, 10, 'red', '', 7, 'PJSD', 'Kagero', 'japan', 'Destroyer', 8, 'enemy', 600, 0, 0),"
      "(1, 20, 'blue', '', 8, 'PASB', 'Iowa', 'usa', 'Battleship', 9, 'self', 2334, 1, 0);"
      "INSERT INTO replay_record (record_id, arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, "
      "self_ship_id, self_damage, self_kills, results_available, indexed_at) VALUES "
      "(1, 1, 1, '/a/red', 1, 'loss', 10, 7, 600, 0, 1, 5), (2, 1, 1, '/a/blue', 1, 'win', 20, 8, 2334, 1, 1, 5);");
  struct Case {
    const char* query;
    std::optional<std::string> path;  // none: no row
    std::optional<std::int64_t> damage;
  };
  // Like expect_rows, runs each query both ways, but compares just the path for the plain
  // statement and adds the damage for search_matches.
  const auto check = [&](const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.query);
      const auto expr = parse(c.query);
      std::vector<std::string> plain;
      ASSERT_TRUE(run_built(db.pool, search_statement(expr, {}, SearchSortKey::Date, SortDirection::Descending),
                            [&](const db::Statement& row) -> std::expected<void, DbError> {
                              auto decoded = SearchResultRow::from_row(row);
                              if (!decoded) return std::unexpected(decoded.error());
                              plain.push_back(decoded->replay_path);
                              return {};
                            }));
      EXPECT_EQ(plain, c.path ? std::vector<std::string>{*c.path} : std::vector<std::string>{});
      const auto rows = search_matches(db.pool, expr, {}, SearchSortKey::Date, SortDirection::Descending).value().rows;
      // Must be an ASSERT: rows[0] is read below, and that needs a row to be there.
      ASSERT_EQ(rows.size(), c.path ? 1U : 0U);
      if (!c.path) continue;
      EXPECT_EQ(rows[0].replay_path, *c.path);
      EXPECT_EQ(rows[0].self_damage, c.damage);
    }
  };
  check({{"", "/a/blue", 2334}, {"me.damage<1000", std::nullopt, {}}, {"me.damage>2000", "/a/blue", 2334}});
  // Swaps the view: account 10 (red) becomes 'self' and blue 'enemy'. The records are untouched,
  // so a changed row can come from the relation alone.
  db.fill("UPDATE indexed_vehicle SET relation = CASE account_id WHEN 10 THEN 'self' ELSE 'enemy' END;");
  check({{"", "/a/red", 600}, {"me.damage<1000", "/a/red", 600}, {"me.damage>2000", std::nullopt, {}}});
}

// A closing connection analyses the tables its searches used, so a grown index gets plans that use the
// search indexes (without statistics the player-name search walks every roster).
TEST(SearchMatches, ClosingTheIndexLeavesPlannerStatistics) {
  IndexDb db;
  fill_battles(db, 300);
  // Adds 12 players to each battle with account and name number arena_id * 12 + i. With i below 12
  // no number repeats, and p1200 is in battle 100 alone: 100 * 12 + 0. In all that makes 3600
  // player rows.
  db.fill(
      "WITH RECURSIVE p(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM p WHERE i < 11) "
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation, "
      "species, tier, relation, is_test_ship) SELECT m.arena_id, m.arena_id * 12 + p.i, 'p' || (m.arena_id * 12 + "
      "p.i), "
      "'', 1, 'A', 'S', 'japan', 'Cruiser', 8, 'enemy', 0 FROM indexed_match m CROSS JOIN p;");
  // Shows that there are no statistics for the table yet, so those found at the end were written
  // after this point.
  ASSERT_EQ(db.shell("SELECT count(*) FROM sqlite_stat1 WHERE tbl = 'indexed_vehicle';"), "0\n");
  auto found = search_matches(db.pool, parse("anyone.name=P1200"), {}, SearchSortKey::Date, SortDirection::Descending);
  ASSERT_TRUE(found);
  EXPECT_EQ(arenas(*found), std::vector<std::int64_t>{100});
  // The close has to come after the search and before the last check, since closing is what writes
  // the statistics and it looks at the tables the search used.
  db.pool.close();
  EXPECT_EQ(db.shell("SELECT count(*) > 0 FROM sqlite_stat1 WHERE idx = 'idx_vehicle_lower_name';"), "1\n");
}

TEST(SearchMatches, ReturnsTheDatabaseError) {
  IndexDb db;
  // A free word is looked up in the players' table, so without it the search must return an error.
  // The database has no battles either, and an empty result would hide the failure.
  db.fill("DROP TABLE indexed_vehicle;");
  EXPECT_FALSE(search_matches(db.pool, parse("yamato"), {}, SearchSortKey::Date, SortDirection::Ascending));
}

TEST(SearchRows, FailOnAColumnOfTheWrongType) {
  IndexDb db;
  // SQLite keeps the text 'soon' in the timestamp column, and a plain integer read would turn it
  // into 0. The row has to fail instead, and the error has to name the column so that the bad
  // value can be found.
  db.fill(
      "INSERT INTO index_source VALUES (1, 'a', 'live', '/a', 0);"
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
      "(1, 'soon', 'm', 'g', 't', 'p');"
      "INSERT INTO replay_record (arena_id, source_id, replay_path, outcome, results_available, indexed_at) "
      "VALUES (1, 1, '/a/1', 'win', 1, 1);");
  auto failed = search_matches(db.pool, parse(""), {}, SearchSortKey::Date, SortDirection::Ascending);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().to_string().find("timestamp"), std::string::npos) << failed.error().to_string();
}

TEST(ReplaySummaries, CollectDivisionMatesOfEachReplay) {
  IndexDb db;
  // Four players of battle 1 share division 3: the recording player, two others and a bot with
  // account 0. The second replay has no division and no results.
  db.fill(
      "INSERT INTO index_source VALUES (1, 'a', 'live', '/a', 0);"
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
      "(1, 1, 'm', 'g', 't', 'p'), (2, 2, 'm', 'g', 't', 'p');"
      "INSERT INTO replay_record (arena_id, source_id, replay_path, outcome, self_account_id, self_damage, "
      "results_available, indexed_at) VALUES (1, 1, '/a/1', 'bogus', 10, 5, 1, 1), (2, 1, '/a/2', 'win', 10, NULL, 0, "
      "1);"
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation, "
      "species, tier, relation, division_id, is_test_ship) VALUES "
      "(1, 10, 'Me', 'X', 1, 'a', 'a', 'n', 'Cruiser', 5, 'self', 3, 0), (1, 20, 'Zed', 'Y', 1, 'a', 'a', 'n', "
      "'Cruiser', 5, 'ally', 3, 0), (1, 21, 'Ann', '', 1, 'a', 'a', 'n', 'Cruiser', 5, 'ally', 3, 0), (1, 0, 'Bot', "
      "'', 1, 'a', 'a', 'n', 'Cruiser', 5, 'ally', 3, 0), (2, 10, 'Me', 'X', 1, 'a', 'a', 'n', 'Cruiser', 5, 'self', "
      "NULL, 0);");
  auto summaries = replay_summaries_of_source(db.pool, SourceId{1}).value();
  ASSERT_EQ(summaries.size(), 2u);
  const auto& first = summaries.at("/a/1");
  // An outcome text that isn't known is decoded as Unknown and does not make the read fail.
  EXPECT_EQ(first.outcome, Outcome::Unknown);
  EXPECT_EQ(first.division_id, std::optional<std::int64_t>(3));
  // The recording player and the bot are left out, and Ann comes before Zed although Zed was
  // inserted first.
  EXPECT_EQ(first.division_mates, (std::vector<std::pair<std::string, std::string>>{{"Ann", ""}, {"Zed", "Y"}}));
  // The NULL division gives no mates; the recording player must not be matched with players who
  // have no division either.
  EXPECT_TRUE(summaries.at("/a/2").division_mates.empty());
  EXPECT_FALSE(summaries.at("/a/2").results_available);
}

TEST(RowSummaries, LiveSourceLookUpAndDecoding) {
  IndexDb db;
  std::vector<std::string> statements;
  // Collects the SQL of every statement the pool runs, so the test can count how many a call
  // needs.
  db.pool.set_statement_hook([&](std::string_view sql) { statements.emplace_back(sql); });
  // Without a source id the call looks for the live source itself. The index has none yet, which
  // gives an empty result and not an error.
  auto none = query_row_summaries(db.pool, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(statements.size(), 1u);  // the look-up alone

  db.fill(
      "INSERT INTO index_source VALUES (4, 'l', 'live', '/l', 0);"
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
      "(1, 1, 'm', 'g', 't', 'p');"
      "INSERT INTO replay_record (arena_id, source_id, replay_path, outcome, self_account_id, self_damage, "
      "self_kills, results_available, indexed_at) VALUES (1, 4, '/l/1', 'Win', 10, -5, NULL, 1, 1);"
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation, "
      "species, tier, relation, division_id, is_test_ship) VALUES "
      "(1, 10, 'Me', 'X', 1, 'a', 'a', 'n', 'Cruiser', 5, 'self', 3, 0), "
      "(1, 20, 'bob', 'Y', 1, 'a', 'a', 'n', 'Cruiser', 5, 'ally', 3, 0), "
      "(1, 20, 'bob', 'Y', 2, 'a', 'a', 'n', 'Cruiser', 5, 'ally', 3, 0), "
      "(1, 21, 'Alice', '', 1, 'a', 'a', 'n', 'Cruiser', 5, 'ally', 3, 0);");
  // Empties the list so that the count below covers the next call alone.
  statements.clear();
  auto live = query_row_summaries(db.pool, std::nullopt);
  ASSERT_TRUE(live);
  // The look-up finds source 4 this time, so two further statements follow it to read the
  // summaries.
  EXPECT_EQ(statements.size(), 3u);
  const auto& row = live->at("/l/1");
  EXPECT_EQ(row.outcome, Outcome::Unknown);
  // The stored damage is -5; a negative figure is decoded as no figure.
  EXPECT_EQ(row.self_damage, std::nullopt);
  EXPECT_EQ(row.self_kills, std::nullopt);
  // Bob is in the battle's players twice, with ships 1 and 2, but is listed once as a mate.
  EXPECT_EQ(row.division_mates, (std::vector<std::pair<std::string, std::string>>{{"Alice", ""}, {"bob", "Y"}}));
  // A source id that isn't in the index gives an empty map, not an error.
  EXPECT_TRUE(query_row_summaries(db.pool, SourceId{9}).value().empty());

  // Text in a number column makes the whole read fail; it is not treated as a missing figure the
  // way NULL is.
  db.fill("UPDATE replay_record SET self_kills = 'many';");
  auto broken = query_row_summaries(db.pool, SourceId{4});
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().to_string().starts_with("index database error: ")) << broken.error().to_string();
}

TEST(SelfVehicleFilter, BindsEveryWordAndValue) {
  // Fields left unset add no condition, so the two set here account for the whole text below. Each
  // becomes an EXISTS of its own, as one is about the recording player and the other about an
  // enemy, and no single player row could meet both.
  IndexFilter filter;
  filter.self_species = "Destroyer";
  filter.enemy_ship_id = 42;
  query::QueryBuilder builder;
  push_self_vehicle_filter(builder, filter);
  EXPECT_EQ(builder.sql(),
            " AND EXISTS (SELECT 1 FROM indexed_vehicle v WHERE v.arena_id = m.arena_id AND v.relation = ? AND "
            "v.species = ?) AND EXISTS (SELECT 1 FROM indexed_vehicle v WHERE v.arena_id = m.arena_id AND v.relation "
            "= ? AND v.ship_id = ?)");
  // The values must stand in the order of the question marks, relation before value in each
  // condition. The relation words are bound as well, so the SQL text stays the same whatever the
  // values are.
  EXPECT_EQ(builder.args(), (std::vector<query::SqlValue>{std::string("self"), std::string("Destroyer"),
                                                          std::string("enemy"), std::int64_t{42}}));
}

TEST(OperatorPreferences, DropsUnknownOperatorsWithAWarning) {
  // Has to exist before the call, so that the warning is caught.
  qh_test::LogCapture logs({"quillhaven_config::index::search"});
  // One unknown operator costs just its own entry: tier is dropped with a warning and map is kept.
  auto prefs = read_operator_preferences(R"({"map":"equals","tier":"bogus"})");
  ASSERT_TRUE(prefs);
  EXPECT_EQ(*prefs, (std::map<std::string, query::QueryOp>{{"map", query::QueryOp::Equals}}));
  EXPECT_EQ(logs.messages(),
            (std::vector<std::string>{"dropping operator preference for tier: unknown operator bogus"}));
  // A value that isn't text, or JSON that isn't an object, fails the whole read, unlike an unknown
  // operator name.
  EXPECT_FALSE(read_operator_preferences(R"({"map":1})"));
  EXPECT_FALSE(read_operator_preferences("[]"));
}

}  // namespace
}  // namespace quillhaven_config::index
