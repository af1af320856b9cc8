// The Search tab's reads against the same statements written out by hand and run by the sqlite3 shell, on an
// index that a Python script fills.
#include "quillhaven_config/index/lookups.hpp"
#include "quillhaven_config/index/search.hpp"

#include "../support/migrated_db.hpp"

#include <algorithm>
#include <map>
#include <sstream>

namespace quillhaven_config::index {
namespace {

// Each match is joined to one record, picked by the correlated subquery: a record with a file time
// goes before one without, then the highest indexed_at wins. The join is an inner one, so a match
// with no record gives no row. The closing WHERE 1=1 lets a test append its ORDER BY straight
// away. The column order matters to field(): arena_id is column 0 and replay_path is column 18, so
// a column added before either shifts those numbers.
constexpr std::string_view kFrom =
    "SELECT m.arena_id, m.timestamp, m.map, m.game_mode, m.game_mode_id, m.game_type, m.match_group, m.version_build, "
    "r.source_id, r.outcome, r.self_account_id, r.self_ship_id, (SELECT v.ship_name FROM indexed_vehicle v WHERE "
    "v.arena_id = m.arena_id AND v.ship_id = r.self_ship_id LIMIT 1) AS self_ship_name, r.self_survived, "
    "r.self_damage, r.self_kills, r.self_pr, r.results_available, r.replay_path, r.file_mtime FROM indexed_match m "
    "JOIN replay_record r ON r.record_id = ( SELECT rr.record_id FROM replay_record rr WHERE rr.arena_id = m.arena_id "
    "ORDER BY (rr.file_mtime IS NOT NULL) DESC, rr.indexed_at DESC LIMIT 1 ) WHERE 1=1";

// Asks the system shell through command -v, whose exit status is 0 when the program is found; its
// output goes to /dev/null to keep the test log readable.
bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null").c_str()) == 0;
}

// getline drops the line ends, and a final newline adds no empty element: "a\nb\n" gives two
// strings. Empty output gives an empty vector, which the look-up test below reads as "no row".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Takes the column with zero-based number n from a line the shell wrote with | between values. For
// "7|x|y" and n = 1 the search starts at 2, the next bar is at 3, and substr gives "x". After the
// last bar find returns npos, and substr cuts the huge length down to the rest of the line. The
// line must have more than n columns, and no value before the wanted one may contain a bar.
std::string field(const std::string& line, std::size_t n) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) start = line.find('|', start) + 1;
  return line.substr(start, line.find('|', start) - start);
}

// A text parameter as the shell's .parameter command takes it: an SQL literal.
std::string text_parameter(int n, std::string_view text) {
  // A single quote inside the text is doubled, as an SQL literal needs: o'b becomes 'o''b'.
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  // The outer double quotes belong to the shell's own command line and keep a text with a space,
  // such as des m, as one argument; the single quotes inside reach SQLite as the literal.
  return ".parameter set ?" + std::to_string(n) + " \"" + quoted + "'\"\n";
}

class SearchTabReads : public ::testing::Test {
 protected:
  // Runs before each test body. A skip or a failed assertion here keeps the body from running, so
  // no test compares against a half-filled index.
  void SetUp() override {
    if (!have("python3") || !have("sqlite3")) GTEST_SKIP() << "python3 or the sqlite3 shell is missing";
    // SEARCH_TAB_INDEX_SCRIPT has to be a string literal, as it is joined to its neighbours at
    // compile time. The single quotes keep paths with spaces whole.
    const std::string fill = "python3 '" SEARCH_TAB_INDEX_SCRIPT "' '" + db_.path.string() + "' 520";
    ASSERT_EQ(std::system(fill.c_str()), 0);
  }
  std::vector<std::string> shell(const std::string& script) const { return lines(db_.shell(script)); }
  // GoogleTest builds a new fixture for every test, so this database is constructed and filled
  // again each time.
  qh_test::MigratedDb db_;
};

TEST_F(SearchTabReads, SearchKeepsTheShellsRowsOrderAndLimit) {
  struct Case {
    SearchSortKey key;
    SortDirection direction;
    // The ordering written by hand for this key and direction. For damage and PR the IS NULL term
    // stays ascending in both directions, so rows without a value come last either way. The
    // timestamp and arena_id terms settle ties, which is what makes a row-by-row comparison
    // possible.
    const char* order;
  } cases[] = {
      {SearchSortKey::Date, SortDirection::Descending, " ORDER BY m.timestamp DESC, m.arena_id DESC"},
      {SearchSortKey::Map, SortDirection::Ascending, " ORDER BY m.map ASC, m.timestamp DESC, m.arena_id DESC"},
      {SearchSortKey::Outcome, SortDirection::Ascending,
       " ORDER BY CASE r.outcome WHEN 'win' THEN 3 WHEN 'draw' THEN 2 WHEN 'loss' THEN 1 ELSE 0 END ASC, m.timestamp "
       "DESC, m.arena_id DESC"},
      {SearchSortKey::Damage, SortDirection::Ascending,
       " ORDER BY (r.self_damage IS NULL) ASC, r.self_damage ASC, m.timestamp DESC, m.arena_id DESC"},
      {SearchSortKey::Damage, SortDirection::Descending,
       " ORDER BY (r.self_damage IS NULL) ASC, r.self_damage DESC, m.timestamp DESC, m.arena_id DESC"},
      {SearchSortKey::Pr, SortDirection::Ascending,
       " ORDER BY (r.self_pr IS NULL) ASC, r.self_pr ASC, m.timestamp DESC, m.arena_id DESC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    // The shell is asked for 501 rows, one more than the search returns, so the next assertion
    // shows that there really was something to truncate.
    const auto expected = shell(".parameter set ?1 501\n" + std::string(kFrom) + c.order + " LIMIT ?1;\n");
    ASSERT_EQ(expected.size(), 501U);
    const auto found = search_matches(db_.pool, query::QueryExpr{}, {}, c.key, c.direction);
    ASSERT_TRUE(found) << found.error().to_string();
    EXPECT_TRUE(found->truncated);
    ASSERT_EQ(found->rows.size(), 500U);
    // The arena id checks the order and the replay path checks which record was picked for the
    // battle. ASSERT stops at the first difference, since one shifted row would make the rows
    // after it fail too.
    for (std::size_t i = 0; i < 500; ++i) {
      ASSERT_EQ(std::to_string(found->rows[i].arena_id), field(expected[i], 0)) << "row " << i;
      ASSERT_EQ(found->rows[i].replay_path, field(expected[i], 18)) << "row " << i;
    }
  }
}

TEST_F(SearchTabReads, NameLookUpsGiveTheShellsNames) {
  for (const std::int64_t ship : {4181604336LL, 4179539952LL, 3762272240LL, 12345LL}) {
    const auto expected = shell(".parameter set ?1 " + std::to_string(ship) +
                                "\nSELECT ship_name FROM indexed_vehicle WHERE ship_id = ?1 LIMIT 1;\n");
    const auto found = ship_name_by_id(db_.pool, ship);
    ASSERT_TRUE(found) << found.error().to_string();
    EXPECT_EQ(found->value_or("<none>"), expected.empty() ? "<none>" : expected.front()) << ship;
  }
  // Accounts 1000 to 1028 were renamed half-way; 1133 is the last player, 999 sailed nowhere.
  for (const std::int64_t account : {1000LL, 1007LL, 1028LL, 1133LL, 0LL, 999LL}) {
    // The latest name is the one from the match with the highest timestamp, whatever order the
    // rows were stored in.
    const auto expected = shell(".parameter set ?1 " + std::to_string(account) +
                                "\nSELECT v.player_name FROM indexed_vehicle v JOIN indexed_match m ON m.arena_id = "
                                "v.arena_id WHERE v.account_id = ?1 ORDER BY m.timestamp DESC LIMIT 1;\n");
    const auto found = latest_player_name(db_.pool, account);
    ASSERT_TRUE(found) << found.error().to_string();
    EXPECT_EQ(found->value_or("<none>"), expected.empty() ? "<none>" : expected.front()) << account;
  }
  // Pins one answer as a literal, so the loop above can't pass merely because both sides found
  // nothing.
  EXPECT_EQ(latest_player_name(db_.pool, 1000).value(), "Renamed_0");
}

TEST_F(SearchTabReads, CountsMapsAndSourcesAsTheShellDoes) {
  const auto missing = matches_missing_game_mode_count(db_.pool);
  ASSERT_TRUE(missing) << missing.error().to_string();
  EXPECT_EQ(std::to_string(*missing), shell("SELECT COUNT(*) FROM indexed_match WHERE game_mode_id IS NULL;\n").at(0));
  // Two zero counts would also agree, so the index must hold at least one match without a mode id.
  EXPECT_GT(*missing, 0);

  for (const std::int64_t limit : {50, 2}) {
    // This statement sorts by count alone, so maps played equally often may come in another order,
    // and with a limit of 2 a tie at the cut may even keep a different map. That is why the loop
    // below compares the count at each place and not the name.
    const auto expected = shell(".parameter set ?1 " + std::to_string(limit) +
                                "\nSELECT map, COUNT(*) AS match_count FROM indexed_match WHERE map <> '' GROUP BY map "
                                "ORDER BY match_count DESC LIMIT ?1;\n");
    const auto maps = distinct_maps(db_.pool, limit);
    ASSERT_TRUE(maps) << maps.error().to_string();
    // The same maps with the same counts; equally played ones in name order.
    std::map<std::string, std::string> counts;
    // Counted without a limit, so a map that distinct_maps kept and the shell's limited list
    // dropped can still be looked up; at() throws for a name the index doesn't have.
    for (const auto& line : shell("SELECT map, COUNT(*) FROM indexed_match WHERE map <> '' GROUP BY map;\n")) {
      // Splits at the last bar, because a map name could contain one and a count can't.
      counts[line.substr(0, line.rfind('|'))] = line.substr(line.rfind('|') + 1);
    }
    std::vector<std::pair<std::string, std::string>> expected_maps;
    for (const auto& line : expected) {
      expected_maps.emplace_back(line.substr(0, line.rfind('|')), line.substr(line.rfind('|') + 1));
    }
    ASSERT_EQ(maps->size(), expected.size());
    for (std::size_t i = 0; i < maps->size(); ++i) {
      EXPECT_EQ(counts.at((*maps)[i]), expected_maps[i].second) << "the count at place " << i;
      if (i > 0 && counts.at((*maps)[i]) == counts.at((*maps)[i - 1])) {
        EXPECT_LT((*maps)[i - 1], (*maps)[i]);
      }
    }
    // Matches stored with an empty map name must not show up as a map.
    EXPECT_EQ(std::ranges::count(*maps, std::string()), 0);
  }

  const auto sources = list_sources(db_.pool);
  ASSERT_TRUE(sources) << sources.error().to_string();
  std::vector<std::string> found;
  for (const auto& s : *sources) {
    // Rebuilds the line the shell prints for a source, with a missing root_path as empty text, the
    // way the shell shows NULL.
    found.push_back(std::to_string(s.source_id.value) + "|" + s.name + "|" + std::string(stored_text(s.kind)) + "|" +
                    s.root_path.value_or(""));
  }
  EXPECT_EQ(found, shell("SELECT source_id, name, kind, root_path FROM index_source ORDER BY added_at DESC;\n"));
  EXPECT_EQ(found.front(), "2|Old PC|imported_dir|/old");
  // The joined lines can't tell NULL from an empty path, so the missing folder is checked on the
  // optional itself.
  EXPECT_FALSE(sources->at(1).root_path) << "a group without a folder";
}

TEST_F(SearchTabReads, ValueLookUpsMatchNamesInAnyAsciiCase) {
  // The plain statement treats % and _ as LIKE wildcards, and the search is held to that: %
  // matches every stored name, as the empty text does, and _ matches every name of at least one
  // character.
  for (const std::string_view text : {"", "A", "yam", "Z-", "des m", "nothing", "%", "_"}) {
    SCOPED_TRACE(text);
    const auto expected = shell(text_parameter(1, text) +
                                ".parameter set ?2 50\nSELECT v.ship_id, MAX(v.ship_name) AS ship_name, COUNT(DISTINCT "
                                "v.arena_id) AS match_count FROM indexed_vehicle v WHERE LOWER(v.ship_name) LIKE '%' "
                                "|| LOWER(?1) || '%' GROUP BY v.ship_id ORDER BY match_count DESC LIMIT ?2;\n");
    const auto ships = search_ships(db_.pool, text, 50);
    ASSERT_TRUE(ships) << ships.error().to_string();
    std::vector<std::string> found;
    for (const auto& s : *ships) {
      found.push_back(std::to_string(s.ship_id) + "|" + s.ship_name.value_or("") + "|" + std::to_string(s.match_count));
    }
    EXPECT_EQ(found, expected);
  }
  EXPECT_EQ(search_ships(db_.pool, "YAMATO", 50).value().size(), 1U);
  // The text is compared without regard to case, but the name comes back as it is stored.
  EXPECT_EQ(search_ships(db_.pool, "hIpPeR", 50).value().at(0).ship_name, "hipper");

  // The player look-up reads the index's kept summaries; its answers are those of the plain statement (each
  // player's count is distinct enough here that only the order of equal counts may differ).
  for (const std::string_view text : {"captain", "RENAMED", "_1", "me", "zzz"}) {
    SCOPED_TRACE(text);
    // The name filter looks at each roster row while name and clan come from the newest match, so
    // a search for an old name can return the account under its new one. The count covers just the
    // matches whose row fits the text: three under the old name and two under the new give 3 for
    // the old name.
    auto expected =
        shell(text_parameter(1, text) +
              ".parameter set ?2 50\nSELECT v.account_id, (SELECT v2.player_name FROM indexed_vehicle v2 JOIN "
              "indexed_match m2 ON m2.arena_id = v2.arena_id WHERE v2.account_id = v.account_id ORDER BY m2.timestamp "
              "DESC LIMIT 1) AS latest_name, (SELECT v3.clan FROM indexed_vehicle v3 JOIN indexed_match m3 ON "
              "m3.arena_id = v3.arena_id WHERE v3.account_id = v.account_id ORDER BY m3.timestamp DESC LIMIT 1) AS "
              "clan, COUNT(DISTINCT v.arena_id) AS match_count FROM indexed_vehicle v WHERE v.account_id <> 0 AND "
              "LOWER(v.player_name) LIKE '%' || LOWER(?1) || '%' GROUP BY v.account_id ORDER BY match_count DESC "
              "LIMIT ?2;\n");
    const auto players = search_players(db_.pool, text, 50);
    ASSERT_TRUE(players) << players.error().to_string();
    std::vector<std::string> found;
    for (const auto& p : *players) {
      found.push_back(std::to_string(p.account_id) + "|" + p.latest_name + "|" + p.clan + "|" +
                      std::to_string(p.match_count));
    }
    // Sorting both sides takes the order of equal counts out of the comparison.
    std::ranges::sort(found);
    std::ranges::sort(expected);
    EXPECT_EQ(found, expected);
  }
}

}  // namespace
}  // namespace quillhaven_config::index
