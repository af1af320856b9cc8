// The search runs its statements through the index's speed-only tables; on the same index they must give
// exactly the rows, in exactly the order, of the statement over the base tables alone.
#include "quillhaven_config/index/search.hpp"
#include "quillhaven_config/query/parse.hpp"

#include "../support/migrated_db.hpp"

#include <random>

namespace quillhaven_config::index {
namespace {

using query::QueryExpr;
using query::QueryOp;
using query::RosterExpr;
using query::RosterField;
using query::RosterQuantifier;
using query::RosterTerm;

// A failing statement or row fails the test without stopping it: the rows read so far come back
// and the caller goes on to compare them. The vector keeps the order in which the statement gives
// its rows, and the comparisons below depend on that order.
std::vector<SearchResultRow> rows_of(const DbPool& pool, const query::QueryBuilder& statement) {
  std::vector<SearchResultRow> rows;
  auto ran = run_built(pool, statement, [&](const db::Statement& row) -> std::expected<void, DbError> {
    rows.push_back(KREV_TRY(SearchResultRow::from_row(row)));
    return {};
  });
  EXPECT_TRUE(ran) << ran.error().to_string();
  return rows;
}

// Names mix cases, letters outside ASCII (whose case LIKE does not fold), LIKE's wildcards and spaces.
const std::vector<std::string> kPieces = {
    "bob", "Bob", "BOB", "ali", "ÉCLAIR", "éclair", "straße", "STRASSE", "Ωmega",  "ωmega",    "日本丸",
    "x_y", "50%", "a%b", "__",  "zz",     " ",      "Ship",   "ship1",   "SHIP17", "player42", "[CL]"};
const std::vector<std::string> kMaps = {"spaces/16_OC_bees_to_honey", "spaces/19_OC_prey", "Île_de_glace",
                                        "spaces/50%_map", "ship_yard"};
// The order counts: fill() gives the first player of a battle "self" and draws the others with 1 +
// pick(2), which skips entry 0 and leaves "ally" or "enemy". Another entry put at the front would
// shift that draw.
const std::vector<std::string> kRelations = {"self", "ally", "enemy"};
const std::vector<std::string> kOutcomes = {"win", "loss", "draw", "Win"};
const std::vector<std::string> kClasses = {"AirCarrier", "Battleship", "Cruiser", "Destroyer", "Submarine"};

// One seeded generator stands behind the stored rows and the search terms alike, so a seed gives
// the same data again with the same standard library. Each draw moves the generator on: a draw
// added or removed anywhere changes every value after it, including the terms queries() takes once
// the database is filled.
class Generated {
 public:
  explicit Generated(unsigned seed) : random_(seed) {}

  std::string text(int pieces) {
    std::string out;
    for (int i = 0; i < pieces; ++i) out += kPieces[pick(kPieces.size())];
    return out;
  }
  // The result lies in 0 to n - 1. n must be at least 1, since n - 1 is unsigned and wraps to the
  // largest value for an empty list.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  // The draw runs from 0 to 99, so chance(30) holds for 0 to 29, chance(0) for none of them and
  // chance(100) for all.
  bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }
  // Both ends can be drawn, unlike pick(), whose bound is left out.
  std::int64_t number(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random_);
  }

  // Battles with zero to twelve players and zero to three records; ties in times, file times and values.
  void fill(const DbPool& pool, int battles) {
    auto conn = pool.acquire().value();
    // The rows share one transaction and so one commit. A failed ASSERT here leaves only this
    // function, without reaching COMMIT; the calling test goes on.
    ASSERT_TRUE(conn->execute("BEGIN"));
    // The two sources have to exist under the ids 1 and 2, the two values add_record() computes
    // for source_id.
    ASSERT_TRUE(
        conn->execute("INSERT INTO index_source VALUES (1, 'a', 'live', '/a', 0), (2, 'b', 'ad_hoc', '/b', 0)"));
    for (int arena = 1; arena <= battles; ++arena) {
      auto match = conn->prepare(
                           "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) "
                           "VALUES (?1, ?2, ?3, 'Domination', ?4, 'pvp')")
                       .value();
      // Only 40 different times can come up, 100 to 4000 in steps of 100. With the 200 or 300
      // battles the tests ask for, some must share a time, so a sort by date has ties that both
      // statements must break in the same way.
      match.bind(1, std::int64_t{arena}).bind(2, number(1, 40) * 100).bind(3, kMaps[pick(kMaps.size())]);
      match.bind(4, chance(50) ? "RandomBattle" : "Ranked");
      ASSERT_TRUE(match.execute());
      const auto players = number(0, 12);
      for (std::int64_t p = 0; p < players; ++p) {
        // Account and ship are drawn at random, so the same pair can come up twice in a battle. OR
        // IGNORE drops such a repeat instead of failing, which makes the drawn number of players
        // an upper limit. The same account with two different ships gives two rows.
        auto vehicle = conn->prepare(
                               "INSERT OR IGNORE INTO indexed_vehicle (arena_id, account_id, player_name, clan, "
                               "ship_id, ship_index, ship_name, nation, species, tier, relation, division_id, pr, "
                               "is_test_ship) VALUES (?1, ?2, ?3, ?4, ?5, 'I', ?6, 'japan', ?7, ?8, ?9, ?10, ?11, 0)")
                           .value();
        vehicle.bind(1, std::int64_t{arena}).bind(2, number(0, 40)).bind(3, text(static_cast<int>(number(1, 3))));
        vehicle.bind(4, chance(30) ? std::string() : text(1)).bind(5, number(1, 30)).bind(6, text(2));
        vehicle.bind(7, kClasses[pick(kClasses.size())]).bind(8, number(5, 10));
        // The first player is inserted before any other, so it cannot be dropped as a repeat: a
        // battle with players has exactly one "self" row when fill() ends. That row's account has
        // no tie to the self_account_id its records draw later.
        vehicle.bind(9, p == 0 ? "self" : kRelations[1 + pick(2)]);
        // About seven in ten players have no division at all, and the rest share two numbers drawn
        // without regard to side, so one number can turn up among allies and enemies of the same
        // battle.
        if (chance(30)) {
          vehicle.bind(10, number(1, 2));
        } else {
          vehicle.bind_null(10);
        }
        vehicle.bind(11, static_cast<double>(number(500, 3000)));
        ASSERT_TRUE(vehicle.execute());
      }
      const auto records = number(0, 3);
      for (std::int64_t k = 0; k < records; ++k) add_record(*conn, arena, k);
    }
    ASSERT_TRUE(conn->execute("COMMIT"));
  }

  // k tells the records of one battle apart and also picks the source: 0 and 2 give source 1, 1
  // gives source 2. The second test passes 9, which lands in source 2 and cannot repeat a path
  // from fill(), where k stays below 3.
  void add_record(db::Connection& conn, std::int64_t arena, std::int64_t k) {
    auto record = conn.prepare(
                          "INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, "
                          "self_ship_id, self_damage, self_kills, self_pr, results_available, indexed_at, "
                          "self_account_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1, ?10, ?11)")
                      .value();
    record.bind(1, arena).bind(2, std::int64_t{1 + k % 2});
    // Battle and k already make the path unique. The random tail makes the order of paths within
    // the database vary beyond those two numbers only by its own draw.
    record.bind(3, "/r/" + std::to_string(arena) + "/" + std::to_string(k) + "/" + std::to_string(number(0, 1 << 30)));
    // File times are 1, 2, 3 or missing. With up to three records to a battle, equal and absent
    // times are common, so the choice of the record a battle shows often has to go past the file
    // time.
    if (chance(70)) {
      record.bind(4, number(1, 3));
    } else {
      record.bind_null(4);
    }
    record.bind(5, kOutcomes[pick(kOutcomes.size())]).bind(6, number(1, 30));
    // Columns 7 and 8 are self_damage and self_kills. Both take one of six values, 0 to 5000 in
    // thousands, or NULL about one time in five, so sorting by either meets many ties and gaps.
    for (int column : {7, 8}) {
      if (chance(20)) {
        record.bind_null(column);
      } else {
        record.bind(column, number(0, 5) * 1000);
      }
    }
    if (chance(20)) {
      record.bind_null(9);
    } else {
      record.bind(9, static_cast<double>(number(0, 4)) * 500.0);
    }
    // Three possible values make ties here frequent too, on top of those in the file times.
    record.bind(10, number(1, 3));
    // Now and then the battle's self row: that record goes first.
    record.bind(11, number(0, 40));
    ASSERT_TRUE(record.execute());
  }

  // A piece of some stored text with its case changed here and there, or a piece stored nowhere.
  std::string term() {
    // No piece, map or class above contains "qqnowhere", so about one term in ten has to find
    // nothing.
    if (chance(10)) return "qqnowhere";
    std::string piece = text(static_cast<int>(number(1, 2)));
    // The draw comes before the letter test, so it is spent on every byte, letter or not. Only the
    // bytes a to z change, as in "bob" to "BoB"; the bytes of a letter outside ASCII lie beyond
    // that range, so the UTF-8 stays whole.
    for (auto& c : piece)
      if (chance(30) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return piece;
  }

 private:
  std::mt19937 random_;
};

// Count is fixed at "at least 2", while the other kinds leave the comparison and count as
// RosterQuantifier sets them. One term is used as it is and several are joined by And, so all of
// them must hold for the same player.
QueryExpr roster(RosterQuantifier::Kind kind, std::vector<RosterExpr> terms) {
  RosterQuantifier quantifier;
  quantifier.kind = kind;
  if (kind == RosterQuantifier::Kind::Count) {
    quantifier.comparison = query::CountComparison::Ge;
    quantifier.count = 2;
  }
  RosterExpr expr = terms.size() == 1 ? std::move(terms.front()) : RosterExpr(RosterExpr::And{std::move(terms)});
  return QueryExpr::Roster{std::move(expr), quantifier};
}

std::vector<std::int64_t> arenas_of(const SearchResults& results) {
  std::vector<std::int64_t> out;
  for (const auto& row : results.rows) out.push_back(row.arena_id);
  return out;
}

RosterTerm text_term(RosterField field, QueryOp op, std::string text) { return {field, op, std::move(text)}; }

// The terms come from the generator that filled the database, and have to be drawn after fill(),
// or both the rows and the terms would change. Fixed queries stand beside the drawn ones so that
// particular shapes are covered whatever the seed.
std::vector<QueryExpr> queries(Generated& gen) {
  std::vector<QueryExpr> out;
  for (int i = 0; i < 12; ++i) out.emplace_back(QueryExpr::FreeText{gen.term()});
  // Bare wildcards and terms shorter than three characters stand beside longer ones, so both terms
  // the trigram index can serve and terms it cannot are searched. "ÉCL" and "éCL" differ only in a
  // letter whose case LIKE keeps apart.
  for (std::string_view word : {"%", "_", "b", "bo", "ship17", "%b%", "__b", "ß", "日本", "ÉCL", "éCL"})
    out.emplace_back(QueryExpr::FreeText{std::string(word)});
  for (int i = 0; i < 6; ++i) {
    // One name serves the next three queries, so equality, containment and "no player has this
    // name" are asked about the same text. A separate draw for each could leave all three matching
    // nothing in common.
    const auto name = gen.term();
    out.push_back(roster(RosterQuantifier::Kind::Any, {text_term(RosterField::Name, QueryOp::Equals, name)}));
    out.push_back(roster(RosterQuantifier::Kind::Any, {text_term(RosterField::Name, QueryOp::Contains, name)}));
    out.push_back(roster(RosterQuantifier::Kind::None, {text_term(RosterField::Name, QueryOp::Equals, name)}));
    out.push_back(roster(RosterQuantifier::Kind::Any,
                         {text_term(RosterField::Clan, QueryOp::Contains, gen.term()),
                          RosterTerm{RosterField::Relation, QueryOp::Is, query::RelationValue::Enemy}}));
  }
  out.push_back(
      roster(RosterQuantifier::Kind::Any, {RosterTerm{RosterField::Account, QueryOp::Eq, query::AccountIdValue{7}}}));
  out.push_back(roster(RosterQuantifier::Kind::Any,
                       {text_term(RosterField::Name, QueryOp::Equals, "bob"),
                        RosterTerm{RosterField::Division, QueryOp::Is, query::DivisionValue::Mine}}));
  // Both terms must hold for one player, and two such players are needed: a battle with one enemy
  // destroyer and one enemy cruiser does not match.
  out.push_back(roster(RosterQuantifier::Kind::Count,
                       {RosterTerm{RosterField::Relation, QueryOp::Is, query::RelationValue::Enemy},
                        RosterTerm{RosterField::Class, QueryOp::Is, query::ShipClassValue::Destroyer}}));
  // Terms inside negations and disjunctions, and the parser's own trees.
  out.push_back(QueryExpr::negate(QueryExpr::FreeText{"bob"}));
  out.push_back(QueryExpr(QueryExpr::Or{{QueryExpr::FreeText{"ali"}, QueryExpr::FreeText{gen.term()}}}));
  for (std::string_view text :
       {"", "bob anyone.tier>=8", "not anyone.name=BOB", "map:bees or éclair", "count(relation=enemy and class=dd)>=2",
        "enemy.name:ali self.clan:cl", "anyone.name=bob or anyone.clan=[CL]", "me.name=bob me.damage>=1",
        "self.kills is-not-set or not self.survived=true", "ally.name=bob", "enemy.account=7 any.pr>=2000",
        "any(name=bob and pr<1500)", "div.pr>=1000 or count(relation=ally)>=2",
        "none(relation!=enemy and division=mine)"}) {
    // A text that does not parse is reported by name and left out, so the remaining queries still
    // run and no empty result is dereferenced.
    auto parsed = query::parse_query(text, query::Instant{0, 0});
    EXPECT_TRUE(parsed) << text;
    if (parsed) out.push_back(std::move(*parsed));
  }
  // The recording player's own division, which that player may lack, in every quantifier and on every side.
  for (std::string_view text :
       {"div.class=dd", "ally.division=mine or enemy.division=mine", "count(division=mine and class=dd)<2",
        "not count(division=mine)>=1", "none(division=mine and tier>=8)", "any(division!=mine and class=dd)",
        "count(division!=mine)>=3"}) {
    auto parsed = query::parse_query(text, query::Instant{0, 0});
    EXPECT_TRUE(parsed) << text;
    if (parsed) out.push_back(std::move(*parsed));
  }
  return out;
}

// Every term of these small indexes is rare enough to be listed from the trigram index, so each query runs
// both ways: with the listed battles and with the battles' texts read during the walk.
void expect_same_rows(const DbPool& pool, const std::vector<QueryExpr>& exprs) {
  const std::vector<query::MapNameEntry> maps = {{"spaces/16_OC_bees_to_honey", "Bees to Honey"}};
  // Entry q belongs to exprs[q] and maps each term or player key to a JSON list of battles. It is
  // built for all queries before any comparison, since the loops below read it many times, once
  // for each sort key and direction.
  std::vector<std::map<std::string, std::string>> listed;
  for (const auto& expr : exprs) {
    auto conn = pool.acquire().value();
    listed.push_back(battles_from_text_index(*conn, expr).value());
    // The lookup given to the statement below uses at(), which throws for an unknown key. Checking
    // here that every term and player key has a list turns a missing one into a readable failure.
    for (const auto& term : query::indexed_text_terms(expr)) ASSERT_TRUE(listed.back().contains(term)) << term;
    for (const auto& player : query::indexed_players(expr)) ASSERT_TRUE(listed.back().contains(player.key));
  }
  for (std::size_t q = 0; q < exprs.size(); ++q) {
    // The keys are walked by number from 0 up to Pr, so this covers every key only as long as the
    // values have no gaps and Pr is the last. A key placed after Pr would go untested without any
    // failure.
    for (int key = 0; key <= static_cast<int>(SearchSortKey::Pr); ++key) {
      for (auto direction : {SortDirection::Ascending, SortDirection::Descending}) {
        const auto sort = static_cast<SearchSortKey>(key);
        SCOPED_TRACE(testing::Message() << "query " << q << " key " << key << " direction "
                                        << static_cast<int>(direction));
        // The statement over the base tables sets the standard. It is run anew for each key and
        // direction, because order is part of what is compared.
        const auto expected = rows_of(pool, search_statement(exprs[q], maps, sort, direction));
        for (bool through_index : {false, true}) {
          // The lookup decides how a term is served. Returning nothing for a key makes the
          // statement read the battles' texts as it walks, and returning the list makes it start
          // from those battles; both have to end in the same rows.
          const auto statement = indexed_search_statement(exprs[q], maps, sort, direction,
                                                          [&](const std::string& term) -> std::optional<std::string> {
                                                            if (!through_index) return std::nullopt;
                                                            return listed.at(q).at(term);
                                                          });
          ASSERT_EQ(rows_of(pool, statement), expected) << statement.sql();
        }
        // search_matches makes its own choice of lists and applies the limit. The plain rows are
        // therefore cut to SEARCH_RESULT_LIMIT before comparing, and truncated must be set exactly
        // when there were more: a result of just the limit's size is complete.
        auto searched = search_matches(pool, exprs[q], maps, sort, direction);
        ASSERT_TRUE(searched);
        auto kept = expected;
        if (kept.size() > SEARCH_RESULT_LIMIT) kept.resize(SEARCH_RESULT_LIMIT);
        EXPECT_EQ(searched->rows, kept);
        EXPECT_EQ(searched->truncated, expected.size() > SEARCH_RESULT_LIMIT);
      }
    }
  }
}

TEST(IndexedSearch, GivesTheRowsAndOrderOfThePlainStatement) {
  qh_test::MigratedDb db;
  Generated gen(47);
  gen.fill(db.pool, 300);
  const auto exprs = queries(gen);
  expect_same_rows(db.pool, exprs);
  // An FTS5 table takes commands as inserts into the column named after the table. This one makes
  // the index check itself and raises an error when it finds damage, so the shell is expected to
  // print nothing.
  EXPECT_EQ(db.shell("INSERT INTO indexed_match_text (indexed_match_text) VALUES ('integrity-check');"), "");
}

// The summary rows and the trigram index follow every later write: renamed and removed players, records that
// come, go and change, battles that move in time or go.
TEST(IndexedSearch, FollowsEveryChangeToTheIndex) {
  qh_test::MigratedDb db;
  Generated gen(11);
  gen.fill(db.pool, 200);
  db.fill(
      "UPDATE indexed_vehicle SET player_name = 'Renamed' || player_name WHERE (arena_id + account_id) % 5 = 0;"
      "UPDATE indexed_vehicle SET clan = '[ZZ]', ship_name = 'Yamato' WHERE arena_id % 7 = 1;"
      "UPDATE indexed_vehicle SET relation = CASE relation WHEN 'self' THEN 'ally' ELSE 'self' END "
      "WHERE relation <> 'enemy' AND (arena_id + account_id) % 4 = 1;"
      "UPDATE replay_record SET self_account_id = (record_id * 7) % 41 WHERE record_id % 3 = 0;"
      "DELETE FROM indexed_vehicle WHERE (arena_id * account_id) % 9 = 2;"
      "UPDATE indexed_vehicle SET arena_id = 1 WHERE arena_id = 2 AND account_id = 40;"
      "UPDATE replay_record SET file_mtime = NULL WHERE record_id % 4 = 0;"
      "UPDATE replay_record SET indexed_at = indexed_at + 5, self_damage = 77 WHERE record_id % 6 = 1;"
      "UPDATE replay_record SET self_kills = NULL, self_pr = 1.5 WHERE record_id % 5 = 3;"
      "DELETE FROM replay_record WHERE record_id % 7 = 2;"
      "UPDATE replay_record SET arena_id = 3 WHERE arena_id = 4;"
      "UPDATE indexed_match SET timestamp = timestamp + 50, map = 'moved_' || map WHERE arena_id % 3 = 0;"
      "PRAGMA foreign_keys = ON; DELETE FROM indexed_match WHERE arena_id % 10 = 5;");
  {
    // The inner block hands the connection back to the pool before the searches start.
    auto conn = db.pool.acquire().value();
    // The steps are 1, 14, 27 and so on up to 196. Battle 105 is the one among them that ends in
    // 5; it was deleted above, so no record may be added to it.
    for (std::int64_t arena = 1; arena <= 200; arena += 13)
      if (arena % 10 != 5) gen.add_record(*conn, arena, 9);
  }
  std::vector<QueryExpr> exprs = queries(gen);
  // These words occur in the text the updates wrote. They are given in lower case while the stored
  // forms are "Renamed", "[ZZ]" and "Yamato", so they match only if the new text is indexed and
  // ASCII case is ignored.
  for (std::string_view word : {"renamed", "[zz]", "yamato", "moved_"})
    exprs.emplace_back(QueryExpr::FreeText{std::string(word)});
  expect_same_rows(db.pool, exprs);
  EXPECT_EQ(db.shell("INSERT INTO indexed_match_text (indexed_match_text) VALUES ('integrity-check');"), "");
  // A battle may keep a summary only while it has a record. The expected text ends in a line break
  // because the shell prints one after the count.
  EXPECT_EQ(db.shell("SELECT count(*) FROM indexed_match_summary WHERE arena_id NOT IN (SELECT arena_id FROM "
                     "replay_record);"),
            "0\n");
}

// The terms the trigram index can narrow: three characters in a row between the wildcards.
TEST(IndexedSearch, UsesTheTrigramIndexOnlyForTermsItCanNarrow) {
  // Length counts in characters between wildcards: "a_bc%d" has five letters and signs around runs
  // of at most two, so it is refused, while "%abc_" holds a run of three. "日本" is six bytes but
  // two characters, and is refused as well. The term with a zero byte is built with its length,
  // since a plain literal would stop at "ab" and repeat the second case.
  struct Case {
    std::string term;
    bool served;
  } cases[] = {{"abc", true},
               {"ab", false},
               {"a_bc%d", false},
               {"%abc_", true},
               {"日本丸", true},
               {"日本", false},
               {std::string(1000, 'x'), true},
               {std::string(1001, 'x'), false},
               {std::string("ab\0cd", 5), false},
               {"\xff\xfe\xfd", false}};
  for (const auto& c : cases) EXPECT_EQ(query::text_index_serves(c.term), c.served) << c.term.size();

  // "ab" is too short to be served, and an exact name such as carl gives no text term. The
  // containing search inside enemy.name does, so two terms remain, in the order of the query.
  const auto expr = query::parse_query("bob not ab enemy.name:ali anyone.name=carl", query::Instant{0, 0}).value();
  EXPECT_EQ(query::indexed_text_terms(expr), (std::vector<std::string>{"bob", "ali"}));
}

TEST(IndexedSearch, AsksTheTrigramIndexOnlyAboutRareTerms) {
  qh_test::MigratedDb db;
  // Of 2100 battles, 1000 and 2000 are on rare_map, as the only multiples of 1000, and the other
  // 2098 are on common_map. One term is thus plainly rare and the other plainly not.
  db.fill(
      "INSERT INTO index_source VALUES (1, 's', 'live', '/s', 0);"
      "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 2100) "
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) "
      "SELECT n, n, CASE WHEN n % 1000 = 0 THEN 'rare_map' ELSE 'common_map' END, 'D', 'R', 'pvp' FROM k;"
      "INSERT INTO replay_record (arena_id, source_id, replay_path, outcome, results_available, indexed_at) "
      "SELECT arena_id, 1, '/s/' || arena_id, 'win', 1, 1 FROM indexed_match;");
  const auto expr = query::parse_query("rare_map common_map", query::Instant{0, 0}).value();
  {
    auto conn = db.pool.acquire().value();
    // The common term is missing from the result rather than present with a long list. A caller
    // has to read a missing key as "check this term during the walk", not as "no battle matches".
    EXPECT_EQ(battles_from_text_index(*conn, expr).value(),
              (std::map<std::string, std::string>{{"rare_map", "[1000,2000]"}}));
    // A query of many terms asks about its first eight only.
    const auto many = query::parse_query(
                          "rare1 or rare2 or rare3 or rare4 or rare5 or rare6 or rare7 or rare8 or "
                          "rare9 or rare10",
                          query::Instant{0, 0})
                          .value();
    // None of the ten terms occurs in a map here, yet the answer has eight entries: a term that
    // was looked up and matched nothing still gets its key. That keeps "no battles" distinct from
    // "not looked up".
    const auto asked = battles_from_text_index(*conn, many).value();
    EXPECT_EQ(asked.size(), 8u);
    EXPECT_FALSE(asked.contains("rare9"));
  }
  // The lookup is written by hand to mix both ways in one statement: rare_map comes with its list
  // and common_map has to be checked on each listed battle. json_each in the SQL shows that the
  // list is really used.
  const auto statement = indexed_search_statement(expr, {}, SearchSortKey::Date, SortDirection::Descending,
                                                  [](const std::string& term) -> std::optional<std::string> {
                                                    if (term == "rare_map") return "[1000,2000]";
                                                    return std::nullopt;
                                                  });
  EXPECT_NE(statement.sql().find("json_each"), std::string::npos);
  // A battle has one map, so none can match both terms. Battles 1000 and 2000 are listed for the
  // first term and then dropped by the second.
  EXPECT_EQ(rows_of(db.pool, statement).size(), 0u);
  const auto rare = search_matches(db.pool, query::parse_query("rare_map", query::Instant{0, 0}).value(), {},
                                   SearchSortKey::Date, SortDirection::Descending);
  EXPECT_EQ(arenas_of(rare.value()), (std::vector<std::int64_t>{2000, 1000}));
  EXPECT_EQ(search_matches(db.pool, query::parse_query("common_map", query::Instant{0, 0}).value(), {},
                           SearchSortKey::Date, SortDirection::Ascending)
                .value()
                .rows.front()
                .arena_id,
            1);
}

// A condition about the recording player cannot list the player's rows first (they do not know which
// recording the battle's row shows), so a rare name or account is found through the players' indexes, and
// the condition still decides: a battle where the player only played beside the recording player is left out.
TEST(IndexedSearch, ListsTheBattlesOfARareRecordingPlayerFromThePlayersIndexes) {
  qh_test::MigratedDb db;
  // Account 10 records every battle except 7, which account 77 records. Account 77 also plays in
  // battle 5, but as an ally of the recording player, so a search for its own recordings must give
  // 7 and not 5.
  db.fill(
      "INSERT INTO index_source VALUES (1, 's', 'live', '/s', 0);"
      "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 2100) "
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) "
      "SELECT n, n, 'm', 'D', 'R', 'pvp' FROM k;"
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation, "
      "species, tier, relation, is_test_ship) SELECT arena_id, CASE arena_id WHEN 7 THEN 77 ELSE 10 END, "
      "CASE arena_id WHEN 7 THEN 'Rare' ELSE 'Me' END, '', 1, 'A', 'S', 'n', 'Cruiser', 8, 'self', 0 "
      "FROM indexed_match;"
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation, "
      "species, tier, relation, is_test_ship) VALUES (5, 77, 'Rare', '', 2, 'B', 'T', 'n', 'Cruiser', 8, 'ally', 0);"
      "INSERT INTO replay_record (arena_id, source_id, replay_path, outcome, self_account_id, self_ship_id, "
      "results_available, indexed_at) SELECT arena_id, 1, '/s/' || arena_id, 'win', CASE arena_id WHEN 7 THEN 77 "
      "ELSE 10 END, 1, 1, 1 FROM indexed_match;");
  const auto parse = [](std::string_view text) { return query::parse_query(text, query::Instant{0, 0}).value(); };
  // The key holds zero bytes, so its literal needs an explicit length: 1 + 9 + 1 = 11 here and 1 +
  // 12 + 1 = 14 for the account. Without it the string would end at the first byte and be empty.
  // The name part is in lower case although the stored name is "Rare".
  const std::string name_key = std::string("\0self name\0", 11) + "rare";
  const std::string account_key = std::string("\0self account\0", 14) + "77";
  {
    auto conn = db.pool.acquire().value();
    EXPECT_EQ(battles_from_text_index(*conn, parse("me.name=rare")).value(),
              (std::map<std::string, std::string>{{name_key, "[7]"}}));
    EXPECT_EQ(battles_from_text_index(*conn, parse("me.account=77")).value(),
              (std::map<std::string, std::string>{{account_key, "[7]"}}));
    // The player of most battles is read during the walk.
    EXPECT_TRUE(battles_from_text_index(*conn, parse("me.name=Me")).value().empty());
  }
  // The list handed in names battle 5 on purpose, where account 77 was only an ally. One row must
  // remain, which shows that a list narrows the walk but does not replace the condition.
  const auto statement =
      indexed_search_statement(parse("me.account=77"), {}, SearchSortKey::Date, SortDirection::Descending,
                               [&](const std::string& key) -> std::optional<std::string> {
                                 if (key == account_key) return "[5,7]";
                                 return std::nullopt;
                               });
  EXPECT_NE(statement.sql().find("json_each"), std::string::npos);
  EXPECT_EQ(rows_of(db.pool, statement).size(), 1u);
  for (std::string_view text : {"me.name=rare", "me.account=77", "me.account=77 not me.name=me"}) {
    const auto found = search_matches(db.pool, parse(text), {}, SearchSortKey::Date, SortDirection::Descending);
    EXPECT_EQ(arenas_of(found.value()), (std::vector<std::int64_t>{7})) << text;
  }
  // Account 10 recorded 2099 battles, more than the limit, so the result is cut to exactly the
  // limit. Newest first, it has to begin with battle 2100.
  const auto found = search_matches(db.pool, parse("me.name=Me"), {}, SearchSortKey::Date, SortDirection::Descending);
  EXPECT_EQ(found.value().rows.size(), SEARCH_RESULT_LIMIT);
  EXPECT_EQ(found.value().rows.front().arena_id, 2100);
}

// Battles recorded by players of both sides, by another side's ally and by a player without a row; the
// players' rows keep one view, written again as each recording is indexed. The side the search reads with
// each battle's record follows every change of the rows and of the records, and every side term finds what
// the players' rows give the recording player of the battle's row.
TEST(IndexedSearch, ReadsTheRecordingPlayersSideAsThePlayersRowsGiveIt) {
  qh_test::MigratedDb db;
  // Blue's side: blue, cyan (destroyer), navy (destroyer); red's side: red (destroyer), pink. Blue's record of
  // battle 1 has no figures, so the rows of battles 1 and 3 show red's recording, and battle 4 navy's.
  db.fill(
      "INSERT INTO index_source VALUES (1, 'a', 'live', '/a', 0);"
      "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 4) "
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) "
      "SELECT n, n * 100, 'm', 'Domination', 'RandomBattle', 'pvp' FROM k;"
      "WITH p(account_id, name, ship_id, species, relation) AS (VALUES (20, 'blue', 8, 'Battleship', 'self'), "
      "(21, 'cyan', 9, 'Destroyer', 'ally'), (22, 'navy', 6, 'Destroyer', 'ally'), "
      "(10, 'red', 7, 'Destroyer', 'enemy'), (11, 'pink', 3, 'Cruiser', 'enemy')) "
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, "
      "nation, species, tier, relation, pr, is_test_ship) SELECT m.arena_id, p.account_id, p.name, '', p.ship_id, "
      "'I', p.name || '_ship', 'n', p.species, 8, p.relation, 2500.0, 0 FROM indexed_match m CROSS JOIN p;"
      "INSERT INTO replay_record (record_id, arena_id, source_id, replay_path, file_mtime, outcome, "
      "self_account_id, self_ship_id, self_damage, self_kills, self_pr, results_available, indexed_at) VALUES "
      "(1, 1, 1, '/a/1/blue', 1, 'win', 20, 8, NULL, NULL, NULL, 0, 5), "
      "(2, 1, 1, '/a/1/red', 1, 'loss', 10, 7, 600, 0, 900.0, 1, 5), "
      "(3, 2, 1, '/a/2/blue', 1, 'win', 20, 8, 2334, 1, 1500.0, 1, 5), "
      "(4, 3, 1, '/a/3/red', 1, 'loss', 10, 7, 700, 0, 900.0, 1, 5), "
      "(5, 4, 1, '/a/4/navy', 1, 'win', 22, 6, 1200, 2, 1400.0, 1, 5);");
  const auto parse = [](std::string_view text) { return query::parse_query(text, query::Instant{0, 0}).value(); };
  struct Case {
    std::string_view query;
    std::vector<std::int64_t> arenas;  // latest first
  };
  // Each expected list is checked against the search itself, then the whole set goes through
  // expect_same_rows. The first catches an answer that is wrong in every statement alike, the
  // second a difference between the statements or in their order. The cases depend on all writes
  // made by the steps before, so the steps cannot be reordered.
  const auto check = [&](std::string_view step, const std::vector<Case>& cases) {
    SCOPED_TRACE(step);
    std::vector<QueryExpr> exprs;
    for (const auto& c : cases) {
      exprs.push_back(parse(c.query));
      const auto found = search_matches(db.pool, exprs.back(), {}, SearchSortKey::Date, SortDirection::Descending);
      ASSERT_TRUE(found);
      EXPECT_EQ(arenas_of(*found), c.arenas) << c.query;
    }
    expect_same_rows(db.pool, exprs);
  };
  // Red sees blue's destroyers as enemies; navy sees blue as an ally and is no ally of its own.
  check("blue's view", {{"count(relation=enemy and class=dd)>=2", {3, 1}},
                        {"count(relation=enemy and class=dd)=1", {4, 2}},
                        {"enemy.class=ca", {4, 2}},
                        {"not enemy.class=bb", {4, 2}},
                        {"ally.name=blue", {4}},
                        {"ally.name=navy", {2}},
                        {"count(relation=ally)=1", {3, 1}},
                        {"none(relation=enemy and name=pink)", {3, 1}},
                        {"any(relation!=enemy and name=red)", {3, 1}},
                        {"enemy.class=ca or count(relation=enemy and rating>=unicum)>=3", {4, 3, 2, 1}}});
  // Red's recording of battle 1 is indexed again, so the rows hold red's view there; red's record of battle 3
  // names a player without a row, and navy's row of battle 4 goes: both read the rows as they are.
  db.fill(
      "UPDATE indexed_vehicle SET relation = CASE WHEN account_id = 10 THEN 'self' WHEN account_id < 20 THEN "
      "'ally' ELSE 'enemy' END WHERE arena_id = 1;"
      "UPDATE replay_record SET self_account_id = 99 WHERE record_id = 4;"
      "DELETE FROM indexed_vehicle WHERE arena_id = 4 AND account_id = 22;");
  // In battle 4 navy has no row, so the relations stand as written: blue is "self", cyan the one
  // ally, red the one enemy destroyer. That puts 4 under "relation=ally)=1" but not under
  // ally.name=blue. Battle 3 falls back in the same way and changes from two enemy destroyers to
  // one.
  check("red's view", {{"count(relation=enemy and class=dd)>=2", {1}},
                       {"count(relation=enemy and class=dd)=1", {4, 3, 2}},
                       {"ally.name=pink", {1}},
                       {"ally.name=blue", {}},
                       {"enemy.name=blue", {1}},
                       {"count(relation=ally)=1", {4, 1}},
                       {"any(relation!=enemy and name=red)", {1}}});
  // Red's record of battle 1 goes: blue's is the row, an enemy in the rows' view. Navy's row comes back
  // twice, the lower ship id on the other side and in pink's division: that row tells navy's side and division.
  db.fill(
      "DELETE FROM replay_record WHERE record_id = 2;"
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, "
      "nation, species, tier, relation, division_id, is_test_ship) VALUES (4, 22, 'navy', '', 6, 'I', "
      "'navy_ship', 'n', 'Destroyer', 8, 'ally', NULL, 0), (4, 22, 'navy', '', 2, 'I', 'navy_ship', 'n', "
      "'Destroyer', 8, 'enemy', 7, 0);"
      "UPDATE indexed_vehicle SET division_id = 7 WHERE arena_id = 4 AND account_id IN (11, 21);");
  // Navy's row with ship 2 is marked enemy, so in battle 4 navy stands with red and pink. Its
  // enemies are blue, cyan and its own other row with ship 6; cyan and that row make the two
  // destroyers. Cyan also has division 7 but is on the other side, so division=mine finds pink and
  // not cyan.
  check("navy twice", {{"count(relation=enemy and class=dd)>=2", {4}},
                       {"ally.name=pink", {4}},
                       {"enemy.name=blue", {4}},
                       {"enemy.name=red", {3, 2, 1}},
                       {"div.name=pink", {4}},
                       {"any(division=mine and name=cyan)", {}}});
  // A player's row moving to another ship, battle or account moves the side read with it.
  db.fill(
      "UPDATE indexed_vehicle SET ship_id = 1 WHERE arena_id = 4 AND account_id = 22 AND ship_id = 6;"
      "UPDATE indexed_vehicle SET arena_id = 2, ship_id = 5 WHERE arena_id = 1 AND account_id = 20;"
      "UPDATE indexed_vehicle SET account_id = 99, relation = 'enemy' WHERE arena_id = 3 AND account_id = 20;");
  // Navy's ally row now has ship 1, below 2, so it decides: the enemies in battle 4 are red, pink
  // and navy's row with ship 2, and without a division number div.name=pink finds nothing. Blue
  // has two rows in battle 2, and the one with ship 5, marked enemy, puts it beside pink against
  // cyan and navy. In battle 3 account 99 finally has a row, also marked enemy, with the same
  // effect.
  check("moved rows", {{"count(relation=enemy and class=dd)>=2", {4, 3, 2, 1}},
                       {"ally.name=pink", {3, 2, 1}},
                       {"enemy.name=red", {4}},
                       {"enemy.name=blue", {2}},
                       {"div.name=pink", {}}});
}

}  // namespace
}  // namespace quillhaven_config::index
