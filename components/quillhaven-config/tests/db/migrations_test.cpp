/*
 * Runs the program's migrations on temporary SQLite files and checks the outcome from outside,
 * through the sqlite3 shell. Most tests take one path: make_prefix_database applies the first
 * migrations, the shell inserts rows an older file could hold, open_database_and_migrate applies
 * the rest, and queries are compared with exact output. The prefix has to end before the migration
 * under test, because that migration must find the rows already there. Expected strings follow the
 * shell's form: columns joined by |, one row per line, and NULL printed as nothing unless quote()
 * spells it out.
 */
#include "quillhaven_config/db/migrations.hpp"
#include "quillhaven_config/db/database.hpp"

#include "../support/test_support.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven_config::db;
using qh_test::sqlite3_shell;

// Python's hashlib over the texts as released; a change to a released migration fails here.
constexpr const char* GOLDEN[] = {
    "1|initial|1|A0BB6789EEEF18923207869EE42655A2E1BF319D30FDEA08E24A89484F3DC86C1C7406A9AF067A12AC951CB499E69BDE|1",
    "2|cap "
    "layouts|1|6DBBED590F7825F92580CFDBA40D07CC0F40BE3CD89930D9D06F80EBFD46FDB8986E42676765236C02650BC31A85EDFE|1",
    "3|armor "
    "legend|1|D780E612A0E823843630E3F315C673B20BD41DB201EC3C3E0A1DF0E2181BC06911151D206334D40CA0CD55D0B70DDCFD|1",
    "4|armor legend "
    "collapsed|1|E24C0CDC843E8D10E971551F9B8B372F21ED27FFA01E46E958231DA26E32EA521F9C77E3E397F0D561DA774EE359D8F3|1",
    "5|replay "
    "index|1|2B01392175B6545140C96666B29B4C32F999D3345821FFA2F89F695905864B52EB6A9332EF3A3DF8F7FD625849C51065|1",
    "6|indexed vehicle "
    "disconnected|1|4C84CC693C3AED610323F04CA6252BF76361AAC0D973E12860FB05ADB0975D9B3C12DB38E129D95235B4D2E2A8753A7C|1",
    "7|stream "
    "sniper|1|B2BA517D66D5155E42C52467870D748F9692AF581CDE98928B7E0282759B91C4B80DB580352BBE2A64A8585F549F4B6E|1",
    "8|source "
    "uniqueness|1|5CC5041E55F6EDC0CFD1291EC1249825BA77879E8A5C357BB443AD6EF912FB09073A52E2DEBE4EA3539DA4BD35110F31|1",
    "9|game mode "
    "id|1|10C93AAE268F55F5A9552C009B57D3BBD8F4846B70E88E7985B6B95003B54C280F6D50F7545A60D12653B900C6892C29|1",
    "10|raw upload first "
    "seen|1|71EAF438D984705B3688599944B6D2809252351BE0B8CC2D2DB854BBCF49E910C48AC03CC04D371C27CD4DEAA4E02F11|1",
    "11|vehicle ship "
    "lookup|1|896A3FB678EBF94F4360278AA690132B7DCF530977F8387CF17EEC4A72AE747EE0829EC54385B9B37300144C3CD5060D|1",
    "12|player aggregate "
    "lookup|1|4C732764339AE0096C52A3BE8EE3CA27D964040207FC49912900F00333B70227C69146F50B83E485AFD974F61833A7E0|1",
    "13|player "
    "tracker|1|BC2E4ED275F2D7209D8BE52C6065527D18CB13A7B0D0B1352821250CDE24350866FFF161AF7739E475584621403D0486|1",
    "14|search "
    "indexes|1|5A9C604EC8D79234CBA561BCCD01FBF649D79B2E821009DF242072BDD65D68EAD1F8478F83C515ED408DADE795EBD154|1",
    "15|search "
    "summaries|1|B3FE0CF6516947DD05A7F8D92E44B617BC4EFD79228643DF8F012B1B08476209503CF6E6991D03F93654940622D7E071|1",
    "16|search text and "
    "order|1|181F49F4AF4BEA92435EDD88BA50D2EF1F1C5E772A5513E664BA507E6A7DE852B1DEACC142CDF435FF20BE8A60FFF7B9|1",
    "17|search tab "
    "lookups|1|23B1035A77F3F4B1CC1471458607C28C05C48B2BC956376E4FAD6CB9BB4B0584E49B2A7B07F8CD3AFDE60BD2703FD5A5|1",
    "18|search record of the "
    "roster|1|5A38EDD6614B79F0DEB346F1AB9B1C47CEFE7EDB3A6EA789BB39EF185B16C0C9895743FAAACDE702EF643ADD4A7B454E|1",
    "19|settings without the update verifying "
    "key|1|7BC78C072EB7F23053459653B52177C9F012D4A25FAAEF62DEFFA2769FAA599D1E8EFC8D42AF5F5DE003FB389DD83355|1",
    "20|search summaries only for changed "
    "values|1|9CFEBB274755CF0032E914383EA61049E0AEE81983C419481A2272FBF5BB3683F4B9CE40A7FC24F8EB6A01F64E659982|1",
    "21|name counts without clan "
    "changes|1|47E17E2134FAEA602436C963C28C430D267062A25D426204AA74EADBF103388EB5A85C4AD5F67CD693EB24184E777FFF|1",
    "22|search record with "
    "figures|1|62718BA44D213E77CE1AB85631B43AB51B8E2B94DAF218D0C72DD838D6843F0C4BE04650ABBAB0A8988B7263EBD0A312|1",
    "23|search record with the most "
    "figures|1|59207DB173673A63B76E40976E16688F111C6CB77BA5C99B2AC0B51408218858AA3D915C3E700D32DD61A64897641070|1",
    "24|search side of the recording "
    "player|1|8132F888AD11935D5D6D73DBC027F0820AE373BFA31C939EED33266AA98B153836EC86FEB230B29F28B7501298EB3B0D|1",
};

// Builds the text LEDGER_QUERY prints once the first up_to migrations are applied:
// golden_ledger(2) gives the rows of versions 1 and 2, each ended by a newline as the shell ends
// it. up_to must not exceed the size of GOLDEN, since the loop does not check it. The default
// takes the whole table, so a new migration needs its own GOLDEN entry before the tests that
// expect the full ledger can pass.
std::string golden_ledger(std::size_t up_to = std::size(GOLDEN)) {
  std::string out;
  for (std::size_t i = 0; i < up_to; ++i) out += std::string(GOLDEN[i]) + "\n";
  return out;
}

// The run time differs from run to run, so the query prints just whether it is at least 0, which
// is the last |1 of a GOLDEN entry. The checksum is stored as bytes and hex() prints it in
// capitals. The result is compared as one text, so the order by version is needed.
const std::string LEDGER_QUERY =
    "SELECT version, description, success, hex(checksum), execution_time >= 0 FROM quillhaven_migrations ORDER BY "
    "version;";

// A database that has only the first `count` migrations, as an older version of the program left it.
void make_prefix_database(const std::filesystem::path& path, std::size_t count) {
  // conn is local, so it is gone when this function returns and the shell can then work on the
  // file. A failed ASSERT leaves this function, not the test that called it.
  auto conn = Connection::open(path, ConnectOptions{});
  ASSERT_TRUE(conn);
  // count may be at most the number of migrations. Going through run_migrations writes the ledger
  // rows too, and the later opening needs them to know where to go on.
  auto r = run_migrations(**conn, migrations().first(count));
  ASSERT_TRUE(r) << r.error();
}

TEST(Migrations, FreshFileGetsTheWholeSchemaAndLedger) {
  qh_test::TempDir dir;
  const auto db = dir.path / "quillhaven.db";
  ASSERT_TRUE(open_database_and_migrate(db));

  EXPECT_EQ(sqlite3_shell(db, LEDGER_QUERY), golden_ledger());
  EXPECT_EQ(sqlite3_shell(db, "PRAGMA integrity_check;"), "ok\n");
  EXPECT_EQ(sqlite3_shell(db, "PRAGMA foreign_key_check;"), "");
  // Some of these tables are SQLite's own: sqlite_sequence comes with AUTOINCREMENT, sqlite_stat1
  // with ANALYZE, and FTS5 keeps the _config, _data, _docsize and _idx tables for
  // indexed_match_text. There is no _content table, so the text index holds no copy of its text.
  // Names come in sorted order, and a new table has to be added at its sorted place.
  const std::string tables = sqlite3_shell(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;");
  EXPECT_EQ(
      tables,
      "armor_viewer_defaults\ncap_layouts\nchart_configs\ndock_layouts\nindex_source\nindexed_account\n"
      "indexed_account_name\nindexed_match\nindexed_match_summary\nindexed_match_text\nindexed_match_text_config\n"
      "indexed_match_text_data\nindexed_match_text_docsize\nindexed_match_text_idx\nindexed_self_ship\n"
      "indexed_vehicle\nmod_manager\n"
      "quillhaven_migrations\nraw_upload_first_seen\nrender_options\n"
      "replay_record\nsent_replays\nsession_stats\nsettings\nsqlite_sequence\nsqlite_stat1\ntracked_player\n"
      "tracked_player_arena\ntracked_player_name\ntracked_player_timestamp\ntwitch_observation\n");
  // Columns added by later migrations stand last, in the order they were added.
  EXPECT_EQ(
      sqlite3_shell(db, "SELECT group_concat(name, ',') FROM pragma_table_info('indexed_vehicle') WHERE cid >= 20;"),
      "is_test_ship,disconnected,is_stream_sniper,sniper_twitch_login\n");
  // In LIKE the underscore stands for any one character. Indexes SQLite makes for itself start
  // with sqlite_autoindex_, so they stay out of the count, and the number changes when a migration
  // adds or drops an index named this way.
  EXPECT_EQ(sqlite3_shell(db, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%';"), "26\n");
  // No migration inserts a row.
  EXPECT_EQ(sqlite3_shell(db, "SELECT (SELECT count(*) FROM settings) + (SELECT count(*) FROM armor_viewer_defaults);"),
            "0\n");

  // A second opening applies nothing.
  const auto installed = sqlite3_shell(db, "SELECT group_concat(installed_on) FROM quillhaven_migrations;");
  ASSERT_TRUE(open_database_and_migrate(db));
  EXPECT_EQ(sqlite3_shell(db, LEDGER_QUERY), golden_ledger());
  // LEDGER_QUERY leaves installed_on out, so it is compared on its own here: a ledger row written
  // anew could match in version and checksum and still carry another time.
  EXPECT_EQ(sqlite3_shell(db, "SELECT group_concat(installed_on) FROM quillhaven_migrations;"), installed);
}

TEST(Migrations, OlderDatabaseMigratesForwardKeepingItsRows) {
  qh_test::TempDir dir;
  const auto db = dir.path / "quillhaven.db";
  // Prefix 2 ends before the two armor legend migrations, so the row inserted next is written
  // without a legend column.
  make_prefix_database(db, 2);
  // After C++ unescaping the stored value is "D:\\Games" with its quotes and two backslashes. The
  // same characters have to come back after the migration.
  sqlite3_shell(db,
                "INSERT INTO armor_viewer_defaults (id, show_plate_edges) VALUES (1, 0);"
                "INSERT INTO settings VALUES ('krev_dir', '\"D:\\\\Games\"');");
  EXPECT_EQ(sqlite3_shell(db, LEDGER_QUERY), golden_ledger(2));

  ASSERT_TRUE(open_database_and_migrate(db));
  EXPECT_EQ(sqlite3_shell(db, LEDGER_QUERY), golden_ledger());
  // The first 0 is the value inserted above, where a fresh default could hide a lost row. The
  // other four columns were not given, so 1, NULL, NULL and 0 are their defaults.
  EXPECT_EQ(sqlite3_shell(db,
                          "SELECT show_plate_edges, show_legend, quote(legend_pos_x), quote(legend_pos_y), "
                          "legend_collapsed FROM armor_viewer_defaults;"),
            "0|1|NULL|NULL|0\n");
  EXPECT_EQ(sqlite3_shell(db, "SELECT value FROM settings WHERE key = 'krev_dir';"), "\"D:\\\\Games\"\n");
  EXPECT_EQ(sqlite3_shell(db, "PRAGMA integrity_check;"), "ok\n");
}

TEST(Migrations, SearchSummariesAreFilledFromAnIndexBuiltBeforeThem) {
  qh_test::TempDir dir;
  const auto db = dir.path / "quillhaven.db";
  // Prefix 14 has the search indexes but not the summaries of migration 15. The rows below are
  // therefore written with no summary to keep in step, and the migration has to fill the summaries
  // from them.
  make_prefix_database(db, 14);
  sqlite3_shell(
      db,
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
      "(1, 100, 'm', 'g', 't', 'p'), (2, 200, 'm', 'g', 't', 'p');"
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, "
      "nation, species, tier, relation, is_test_ship) VALUES "
      "(1, 7, 'Bob', 'A', 1, 'i', 's', 'n', 'Cruiser', 5, 'ally', 0), "
      "(2, 7, 'Alice', 'B', 1, 'i', 's', 'n', 'Cruiser', 5, 'ally', 0), "
      "(2, 0, 'bot', '', 2, 'i', 's', 'n', 'Cruiser', 5, 'enemy', 0);"
      "INSERT INTO index_source VALUES (1, 'Live', 'live', '/live', 0), (2, 'imp', 'imported_dir', '/imp', 0);"
      "INSERT INTO replay_record (arena_id, source_id, replay_path, outcome, self_account_id, self_ship_id, "
      "results_available, indexed_at) VALUES (1, 1, 'a', 'win', 7, 1, 1, 1), (2, 1, 'b', 'win', 7, 1, 1, 1), "
      "(2, 2, 'c', 'win', 7, 1, 1, 1);");
  ASSERT_TRUE(open_database_and_migrate(db));
  // Account 7 played as Bob in battle 1 and as Alice in battle 2, so each name counts one battle.
  // The bot has account id 0 and gets no row.
  EXPECT_EQ(sqlite3_shell(db, "SELECT account_id, player_name, battles FROM indexed_account_name ORDER BY 2;"),
            "7|Alice|1\n7|Bob|1\n");
  // One row for account 7 over both battles. Name and clan come from battle 2, the later one with
  // timestamp 200, not from the row inserted first.
  EXPECT_EQ(sqlite3_shell(db, "SELECT * FROM indexed_account;"), "7|2|200|2|Alice|B\n");
  // Battle 2 has two replay records, one from each source, but it is one battle: ship 1 gets 2,
  // not 3.
  EXPECT_EQ(sqlite3_shell(db, "SELECT ship_id, battles FROM indexed_self_ship;"), "1|2\n");
}

// Battles indexed before the search's text index and order summary get their rows when the file migrates:
// one per battle with a replay record, from its chosen record, with every text free text looks in.
TEST(Migrations, SearchTextAndOrderAreFilledFromAnIndexBuiltBeforeThem) {
  qh_test::TempDir dir;
  const auto db = dir.path / "quillhaven.db";
  // Prefix 15 has the account summaries but not the text index and order summary that migration 16
  // adds.
  make_prefix_database(db, 15);
  sqlite3_shell(
      db,
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
      "(1, 100, 'Ocean', 'g', 't', 'p'), (2, 200, 'Île', 'g', 't', 'p'), (3, 300, 'm', 'g', 't', 'p');"
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, "
      "nation, species, tier, relation, is_test_ship) VALUES "
      "(1, 7, 'Bob', 'A', 1, 'i', 'Yamato', 'n', 'Cruiser', 5, 'ally', 0), "
      "(2, 8, 'Zoë', '[ΩΩ]', 2, 'i', 'Mikasa', 'n', 'Cruiser', 5, 'enemy', 0);"
      "INSERT INTO index_source VALUES (1, 'Live', 'live', '/live', 0), (2, 'imp', 'imported_dir', '/imp', 0);"
      "INSERT INTO replay_record (record_id, arena_id, source_id, replay_path, file_mtime, outcome, self_damage, "
      "results_available, indexed_at) VALUES (1, 1, 1, 'a', NULL, 'win', 5, 1, 9), (2, 1, 2, 'b', 4, 'win', 6, 1, "
      "1), (3, 2, 1, 'c', 4, 'loss', NULL, 1, 3), (4, 2, 2, 'd', 4, 'loss', 8, 1, 3);");
  ASSERT_TRUE(open_database_and_migrate(db));
  // In battle 1 record 2 is chosen: record 1 was indexed later (9 against 1) but has no
  // file_mtime. In battle 2 the two records differ in self_damage, and record 4, which has one, is
  // taken. Battle 3 has no replay record and so no row. The body joins map, player, clan and ship
  // with newlines, which replace() turns into | to keep a battle on one line.
  EXPECT_EQ(sqlite3_shell(db,
                          "SELECT arena_id, record_id, timestamp, quote(self_damage), replace(body, char(10), '|') "
                          "FROM indexed_match_summary ORDER BY arena_id;"),
            "1|2|100|6|Ocean|Bob|A|Yamato\n2|4|200|8|Île|Zoë|[ΩΩ]|Mikasa\n");
  // LIKE folds the case of ASCII letters only. yamat finds Yamato, but the capital Ë of zoË does
  // not match the ë of Zoë, so battle 2 stays out.
  EXPECT_EQ(sqlite3_shell(db,
                          "SELECT rowid FROM indexed_match_text WHERE body LIKE '%zoË%' OR body LIKE '%yamat%' "
                          "ORDER BY rowid;"),
            "1\n");
  // With the ë written as stored, just the Z differs in case, and that is ASCII, so battle 2 is
  // found.
  EXPECT_EQ(sqlite3_shell(db, "SELECT rowid FROM indexed_match_text WHERE body LIKE '%zoë%';"), "2\n");
  // An FTS5 command in the form of an insert into the column named like the table. A damaged index
  // is reported as an error, so empty output means the check passed.
  EXPECT_EQ(sqlite3_shell(db, "INSERT INTO indexed_match_text (indexed_match_text) VALUES ('integrity-check');"), "");
}

// A battle recorded by each side in one second: an index built before takes the record whose recording player
// is the players' self row, and keeps the other battles' records.
TEST(Migrations, SummariesTakeTheRecordOfTheRecordingThePlayersDescribe) {
  qh_test::TempDir dir;
  const auto db = dir.path / "quillhaven.db";
  // Prefix 17 has the summary table with its triggers, but its choice does not yet look at who
  // recorded a battle. Migration 18 brings that.
  make_prefix_database(db, 17);
  sqlite3_shell(
      db,
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
      "(1, 100, 'm', 'g', 't', 'p'), (2, 200, 'm', 'g', 't', 'p');"
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, "
      "nation, species, tier, relation, is_test_ship) VALUES "
      "(1, 10, 'red', '', 1, 'i', 'Kagero', 'n', 'Destroyer', 8, 'enemy', 0), "
      "(1, 20, 'blue', '', 2, 'i', 'Iowa', 'n', 'Battleship', 9, 'self', 0);"
      "INSERT INTO index_source VALUES (1, 'Live', 'live', '/live', 0);"
      "INSERT INTO replay_record (record_id, arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, "
      "self_damage, results_available, indexed_at) VALUES (1, 1, 1, 'red', 4, 'loss', 10, 600, 1, 3), "
      "(2, 1, 1, 'blue', 4, 'win', 20, 2334, 1, 3), (3, 2, 1, 'c', 4, 'win', 30, 9, 1, 3), "
      "(4, 2, 1, 'd', NULL, 'win', 40, 8, 1, 5);");
  // The state to be changed: records 1 and 2 are equal in file_mtime and indexed_at and record 1
  // has the row. In battle 2 record 3 wins because record 4 has no file_mtime.
  EXPECT_EQ(sqlite3_shell(db, "SELECT arena_id, record_id FROM indexed_match_summary ORDER BY arena_id;"),
            "1|1\n2|3\n");
  ASSERT_TRUE(open_database_and_migrate(db));
  // Account 20 is the self row of battle 1, so the row moves to record 2, recorded by 20, and
  // takes its damage of 2334. Battle 2 has no player rows to go by and keeps record 3.
  EXPECT_EQ(sqlite3_shell(db, "SELECT arena_id, record_id, self_damage FROM indexed_match_summary ORDER BY arena_id;"),
            "1|2|2334\n2|3|9\n");
}

// The summary triggers that skip rows written again unchanged keep the summaries the triggers before them
// kept, through writes that change each value the summaries read and writes that change nothing.
TEST(Migrations, SummariesOnlyForChangedValuesEndAsBefore) {
  qh_test::TempDir dir;
  const auto before = dir.path / "before.db";
  const auto after = dir.path / "after.db";
  {
    // Every migration but that one.
    std::vector<Migration> others(migrations().begin(), migrations().end());
    // Versions start at 1, so offset 19 is version 20. The next line checks that version 21 has
    // moved into that place, which fails if the list ever changes order.
    others.erase(others.begin() + 19);
    ASSERT_EQ(others[19].version, 21);
    // The block ends this connection before the shell starts writing to the file.
    auto conn = Connection::open(before, ConnectOptions{});
    ASSERT_TRUE(conn);
    auto r = run_migrations(**conn, others);
    ASSERT_TRUE(r) << r.error();
  }
  ASSERT_TRUE(open_database_and_migrate(after));
  // SELECT * compares whole rows, so a difference in any summary column shows. The MATCH part asks
  // the text index itself for two words that enter through later writes, which shows whether the
  // index follows the changed text.
  const std::string summaries =
      "SELECT * FROM indexed_match_summary ORDER BY arena_id; SELECT * FROM indexed_account ORDER BY account_id; "
      "SELECT * FROM indexed_account_name ORDER BY 1, 2; SELECT rowid FROM indexed_match_text WHERE "
      "indexed_match_text MATCH 'Montana' OR indexed_match_text MATCH 'reddish' ORDER BY rowid;";
  // The writes build on one another, so their order matters. The relation swap, for example, makes
  // account 20 the self row of battle 1, and the later change of indexed_at works on that state.
  // After record 1 moves to battle 2, that battle has two records to choose from.
  const char* const writes[] = {
      "INSERT INTO index_source VALUES (1, 'Live', 'live', '/live', 0);"
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
      "(1, 100, 'Ocean', 'g', 't', 'p'), (2, 200, 'Strait', 'g', 't', 'p');"
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, "
      "nation, species, tier, relation, is_test_ship) VALUES "
      "(1, 10, 'red', 'A', 1, 'i', 'Kagero', 'n', 'Destroyer', 8, 'self', 0), "
      "(1, 20, 'blue', '', 2, 'i', 'Iowa', 'n', 'Battleship', 9, 'enemy', 0), "
      "(2, 20, 'blue', '', 2, 'i', 'Iowa', 'n', 'Battleship', 9, 'self', 0);"
      "INSERT INTO replay_record (record_id, arena_id, source_id, replay_path, file_mtime, outcome, "
      "self_account_id, self_damage, results_available, indexed_at) VALUES (1, 1, 1, 'red', 4, 'win', 10, 600, 1, "
      "3), (2, 1, 1, 'blue', NULL, 'loss', 20, 900, 1, 3), (3, 2, 1, 'c', 4, 'win', 20, 9, 1, 3);",
      // Written again as they are.
      "UPDATE indexed_match SET timestamp = timestamp, map = map;"
      "UPDATE indexed_vehicle SET player_name = player_name, clan = clan, ship_name = ship_name;"
      "UPDATE replay_record SET arena_id = arena_id, file_mtime = file_mtime, indexed_at = indexed_at, "
      "self_damage = self_damage;",
      // Each value the summaries read, changed.
      "UPDATE indexed_vehicle SET player_name = 'reddish' WHERE account_id = 10;",
      "UPDATE indexed_vehicle SET clan = 'B' WHERE account_id = 10;",
      "UPDATE indexed_vehicle SET ship_name = 'Montana' WHERE arena_id = 2;",
      "UPDATE indexed_vehicle SET relation = CASE relation WHEN 'self' THEN 'enemy' ELSE 'self' END WHERE "
      "arena_id = 1;",
      "UPDATE replay_record SET self_damage = 50 WHERE record_id = 1;",
      "UPDATE replay_record SET self_kills = 2 WHERE record_id = 1;",
      "UPDATE replay_record SET self_pr = 1234.5 WHERE record_id = 1;",
      "UPDATE replay_record SET indexed_at = 9 WHERE record_id = 2;",
      "UPDATE replay_record SET file_mtime = 7 WHERE record_id = 2;",
      "UPDATE replay_record SET arena_id = 2 WHERE record_id = 1;",
      "UPDATE replay_record SET record_id = 8 WHERE record_id = 3;",
      "UPDATE indexed_match SET timestamp = 300 WHERE arena_id = 2;",
      "UPDATE indexed_match SET map = 'Bay' WHERE arena_id = 2;",
      "UPDATE indexed_vehicle SET arena_id = 2, player_name = player_name WHERE account_id = 10;",
  };
  for (const char* write : writes) {
    SCOPED_TRACE(write);
    // Both files get the same statement before they are compared, so they differ in nothing but
    // migration 20 and its triggers.
    for (const auto& db : {before, after}) sqlite3_shell(db, write);
    EXPECT_EQ(sqlite3_shell(after, summaries), sqlite3_shell(before, summaries));
  }
  // Guards against a comparison of empty results: had the writes failed in both files, each step
  // above would still have matched.
  EXPECT_NE(sqlite3_shell(after, summaries).find("Montana"), std::string::npos);
}

// A player whose clan changed while the name stayed was counted once more under that name each time; the file
// that such a release wrote comes out with the counts its rows give, and later clan changes count nothing.
TEST(Migrations, NameCountsFollowNamesNotClans) {
  qh_test::TempDir dir;
  const auto db = dir.path / "quillhaven.db";
  // Prefix 20 still has the triggers that count a name again when its clan changes. The three clan
  // updates below make them do so, which leaves wrong counts for migration 21 to put right.
  make_prefix_database(db, 20);
  sqlite3_shell(db,
                "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
                "(1, 100, 'm', 'g', 't', 'p'), (2, 200, 'm', 'g', 't', 'p');"
                "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, "
                "nation, species, tier, relation, is_test_ship) VALUES "
                "(1, 7, 'Bob', 'A', 1, 'i', 's', 'n', 'Cruiser', 5, 'ally', 0), "
                "(1, 7, 'Bob', 'A', 2, 'i', 's', 'n', 'Cruiser', 5, 'ally', 0), "
                "(2, 7, 'Bob', 'A', 1, 'i', 's', 'n', 'Cruiser', 5, 'ally', 0), "
                "(2, 8, 'Eve', '', 1, 'i', 's', 'n', 'Cruiser', 5, 'enemy', 0);"
                "UPDATE indexed_vehicle SET clan = 'B' WHERE arena_id = 1 AND ship_id = 1;"
                "UPDATE indexed_vehicle SET clan = 'C' WHERE arena_id = 1 AND ship_id = 1;"
                "UPDATE indexed_vehicle SET clan = 'D' WHERE account_id = 8;");
  const std::string counts = "SELECT account_id, player_name, battles FROM indexed_account_name ORDER BY 1, 2;";
  // The meaning of the counts, worked out from the player rows. Bob has two ships in battle 1 and
  // one in battle 2; DISTINCT makes that 2 battles, not 3.
  const std::string defined =
      "SELECT account_id, player_name, COUNT(DISTINCT arena_id) FROM indexed_vehicle GROUP BY 1, 2 ORDER BY 1, 2;";
  ASSERT_EQ(sqlite3_shell(db, defined), "7|Bob|2\n8|Eve|1\n");
  // Shows that the fixture really holds wrong counts. Without this the checks after the migration
  // could pass with nothing repaired.
  EXPECT_NE(sqlite3_shell(db, counts), sqlite3_shell(db, defined)) << "the previous release's trigger counts too many";

  ASSERT_TRUE(open_database_and_migrate(db));
  EXPECT_EQ(sqlite3_shell(db, counts), "7|Bob|2\n8|Eve|1\n");
  // Bob's clan is A because battle 2 is his latest and its row kept A; the changes to B and C were
  // made in battle 1. Eve's one row was changed to D, so D is her latest clan.
  EXPECT_EQ(sqlite3_shell(db, "SELECT account_id, battles, latest_name, latest_clan FROM indexed_account;"),
            "7|2|Bob|A\n8|1|Eve|D\n");
  // Mixes clan changes with changes that do move a count. The second write leaves account 7 with
  // Bob in battle 1 and Robert in battle 2, one battle each. The fourth gives one of Bob's two
  // ships in battle 1 to account 8: Bob keeps that battle under 7 through the other ship and gains
  // one under 8. The fifth takes it back while the clan changes too.
  const char* const writes[] = {
      "UPDATE indexed_vehicle SET clan = 'E' WHERE account_id = 7;",
      "UPDATE indexed_vehicle SET clan = 'F', player_name = 'Robert' WHERE arena_id = 2 AND account_id = 7;",
      "UPDATE indexed_vehicle SET clan = 'G' WHERE account_id = 7;",
      "UPDATE indexed_vehicle SET account_id = 8 WHERE arena_id = 1 AND ship_id = 2;",
      "UPDATE indexed_vehicle SET clan = 'H', account_id = 7 WHERE arena_id = 1 AND ship_id = 2;",
  };
  for (const char* write : writes) {
    SCOPED_TRACE(write);
    sqlite3_shell(db, write);
    EXPECT_EQ(sqlite3_shell(db, counts), sqlite3_shell(db, defined));
  }
}

TEST(Migrations, AStoredUpdateVerifyingKeyIsDroppedAndOtherSettingsKept) {
  qh_test::TempDir dir;
  const auto db = dir.path / "quillhaven.db";
  // Prefix 18 ends just before migration 19, which removes the setting. Both values are stored
  // with their double quotes, as the expected output shows.
  make_prefix_database(db, 18);
  sqlite3_shell(db, "INSERT INTO settings VALUES ('update_verifying_key', '\"" + std::string(64, 'b') +
                        "\"');"
                        "INSERT INTO settings VALUES ('group_server_url', '\"https://clan.example\"');");
  ASSERT_TRUE(open_database_and_migrate(db));
  // Reads the whole table rather than one key, so a single query shows that the one row is gone
  // and the other is unchanged.
  EXPECT_EQ(sqlite3_shell(db, "SELECT key, value FROM settings ORDER BY key;"),
            "group_server_url|\"https://clan.example\"\n");
}

// A battle recorded thrice by its recording player, last without results: an index built before takes the
// recording with the figures, and a later change of a record's figures moves the battle's row.
TEST(Migrations, SummariesTakeTheRecordingWithFigures) {
  qh_test::TempDir dir;
  const auto db = dir.path / "quillhaven.db";
  // Prefix 21 chooses by the recording player and the times, without asking whether a record has
  // figures, which migration 22 adds.
  make_prefix_database(db, 21);
  sqlite3_shell(db,
                "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
                "(1, 100, 'm', 'g', 't', 'p');"
                "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, "
                "ship_name, nation, species, tier, relation, is_test_ship) VALUES "
                "(1, 20, 'blue', '', 2, 'i', 'Iowa', 'n', 'Battleship', 9, 'self', 0);"
                "INSERT INTO index_source VALUES (1, 'Live', 'live', '/live', 0);"
                "INSERT INTO replay_record (record_id, arena_id, source_id, replay_path, file_mtime, outcome, "
                "self_account_id, self_damage, self_kills, results_available, indexed_at) VALUES "
                "(1, 1, 1, 'red', 4, 'loss', 10, 600, 0, 1, 3), (2, 1, 1, 'blue', 4, 'win', 20, 2334, 1, 1, 3), "
                "(3, 1, 1, 'blue again', 4, 'win', 20, NULL, NULL, 0, 9);");
  // Records 2 and 3 both belong to account 20, the self row, and 3 was indexed later (9 against
  // 3), so the row shows a recording without damage.
  EXPECT_EQ(sqlite3_shell(db, "SELECT record_id, quote(self_damage) FROM indexed_match_summary;"), "3|NULL\n");
  ASSERT_TRUE(open_database_and_migrate(db));
  EXPECT_EQ(sqlite3_shell(db, "SELECT record_id, self_damage FROM indexed_match_summary;"), "2|2334\n");
  // Now record 3 has damage and kills like record 2, so figures no longer separate them and its
  // later indexed_at wins again. The migrated triggers have to move the row on this update.
  sqlite3_shell(db, "UPDATE replay_record SET self_damage = 3000, self_kills = 2 WHERE record_id = 3;");
  EXPECT_EQ(sqlite3_shell(db, "SELECT record_id, self_damage FROM indexed_match_summary;"), "3|3000\n");
}

// The index of a user of the previous release (migration 20) at a large scale: the migrations after it run
// statements over every battle inside their transactions, whose statement journals go to a temporary file.
TEST(Migrations, ALargeIndexOfThePreviousReleaseReachesTheNewestVersionWithItsRows) {
  // Fixed on purpose: migrations added later make the run longer and must not move the starting
  // point.
  constexpr std::size_t kPreviousRelease = 20;
  qh_test::TempDir dir;
  const auto db = dir.path / "quillhaven.db";
  make_prefix_database(db, kPreviousRelease);
  // 50,000 battles of four players (the recording player, an ally in its division in every third battle and
  // two enemies), written by the shell one statement at a time with the index's triggers keeping the summaries.
  const std::string filled = sqlite3_shell(db, R"sql(
PRAGMA journal_mode = OFF;
PRAGMA temp_store = MEMORY;
INSERT INTO index_source VALUES (1, 'Live replays', 'live', '/live', 0);
WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 50000)
INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group, version_build,
    game_mode_id)
SELECT n, 1600000000 + n * 600, 'spaces/' || (n % 40) || '_OC_bees_to_honey', 'Domination', 'RandomBattle', 'pvp',
    8000 + n % 40, 7 FROM k;
WITH RECURSIVE p(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM p WHERE i < 3)
INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, realm, ship_id, ship_index, ship_name,
    nation, species, tier, relation, division_id, survived, damage, kills, spotting, potential, received, pr,
    is_test_ship)
SELECT m.arena_id, CASE p.i WHEN 0 THEN 10 ELSE 11 + (m.arena_id * 13 + p.i * 7919) % 20000 END,
    'Captain_of_the_northern_sea_' || CASE p.i WHEN 0 THEN 10 ELSE (m.arena_id * 13 + p.i * 7919) % 20000 END,
    'CLAN' || p.i, 'eu', 3000 + (m.arena_id + p.i) % 300, 'PJSD' || p.i, 'Destroyer number ' || (m.arena_id + p.i) % 300,
    'japan', 'Destroyer', 8, CASE p.i WHEN 0 THEN 'self' WHEN 1 THEN 'ally' ELSE 'enemy' END,
    CASE WHEN p.i < 2 AND m.arena_id % 3 = 0 THEN 1 END, p.i % 2, 1000 * p.i, p.i, 10, 20, 30, 1500.0, 0
FROM indexed_match m CROSS JOIN p;
INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, self_ship_id,
    self_survived, self_damage, self_kills, self_pr, results_available, indexed_at)
SELECT arena_id, 1, '/live/' || arena_id || '.krevreplay', timestamp, 'win', 10, 3000 + arena_id % 300, 1,
    arena_id * 7 % 150000, arena_id % 5, 1200.5, 1, timestamp FROM indexed_match;
PRAGMA journal_mode = WAL;
)sql");
  // Setting a journal mode prints the new mode, while the inserts print nothing. Any error text
  // from an insert would make the output differ, so this line also checks that the fill succeeded.
  // The journal is off just for the fill, which speeds it up but leaves no rollback, and the file
  // is back in WAL mode before the program opens it.
  ASSERT_EQ(filled, "off\nwal\n");
  const std::string counts =
      "SELECT (SELECT count(*) FROM indexed_match), (SELECT count(*) FROM replay_record), (SELECT count(*) FROM "
      "indexed_vehicle), (SELECT count(*) FROM index_source), (SELECT count(*) FROM indexed_match_summary), "
      "(SELECT count(*) FROM indexed_account), (SELECT count(*) FROM indexed_account_name), (SELECT count(*) "
      "FROM indexed_self_ship);";
  const std::string before = sqlite3_shell(db, counts);
  // Four players in 50,000 battles make 200,000 rows. The recording player is always account 10;
  // the others are 11 plus a remainder of 20,000, and as 13 shares no factor with 20,000 each
  // remainder occurs, which makes 20,001 accounts. Each account has one name, hence the same
  // number of names. Account 10's ships are 3000 plus a remainder of 300, so 300 of them.
  ASSERT_EQ(before, "50000|50000|200000|1|50000|20001|20001|300\n");

  // Kept in a variable, unlike in the other tests, so that a failure prints its error and the pool
  // can be closed before the shell reads the file.
  auto pool = open_database_and_migrate(db);
  ASSERT_TRUE(pool) << pool.error().to_string();
  pool->close();
  // Taken from migrations() rather than written as numbers, so a new migration does not break this
  // test. The count shows in addition that the ledger has no gap.
  EXPECT_EQ(sqlite3_shell(db, "SELECT max(version), count(*) FROM quillhaven_migrations WHERE success;"),
            std::to_string(migrations().back().version) + "|" + std::to_string(migrations().size()) + "\n");
  EXPECT_EQ(sqlite3_shell(db, counts), before);
  // Account 10 has the self row in each battle and recorded each replay, so filling the column
  // from the player rows gives self 50,000 times and leaves no NULL group.
  EXPECT_EQ(sqlite3_shell(db, "SELECT self_relation, count(*) FROM replay_record GROUP BY self_relation;"),
            "self|50000\n");
}

// An index of the release before: each record takes the side the players' rows give its recording player,
// none without a row, and of a player with two rows the one of the lower ship id.
TEST(Migrations, RecordsTakeTheSideThePlayersRowsGiveTheirRecordingPlayer) {
  qh_test::TempDir dir;
  const auto db = dir.path / "quillhaven.db";
  // Prefix 23 ends before migration 24, which fills self_relation, so these records are written
  // without a side.
  make_prefix_database(db, 23);
  sqlite3_shell(db,
                "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
                "(1, 100, 'm', 'g', 't', 'p'), (2, 200, 'm', 'g', 't', 'p');"
                "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, "
                "ship_name, nation, species, tier, relation, is_test_ship) VALUES "
                "(1, 10, 'red', '', 1, 'i', 'Kagero', 'n', 'Destroyer', 8, 'enemy', 0), "
                "(1, 20, 'blue', '', 2, 'i', 'Iowa', 'n', 'Battleship', 9, 'self', 0), "
                "(1, 30, 'navy', '', 3, 'i', 'Fletcher', 'n', 'Destroyer', 9, 'ally', 0), "
                "(2, 30, 'navy', '', 5, 'i', 'Fletcher', 'n', 'Destroyer', 9, 'self', 0), "
                "(2, 30, 'navy', '', 4, 'i', 'Benson', 'n', 'Destroyer', 9, 'enemy', 0);"
                "INSERT INTO index_source VALUES (1, 'Live', 'live', '/live', 0);"
                "INSERT INTO replay_record (record_id, arena_id, source_id, replay_path, outcome, self_account_id, "
                "results_available, indexed_at) VALUES (1, 1, 1, 'red', 'loss', 10, 1, 3), "
                "(2, 1, 1, 'blue', 'win', 20, 1, 3), (3, 1, 1, 'navy', 'win', 30, 1, 3), "
                "(4, 1, 1, 'gone', 'win', 40, 1, 3), (5, 2, 1, 'navy twice', 'win', 30, 1, 3), "
                "(6, 2, 1, 'unknown', 'win', NULL, 1, 3);");
  ASSERT_TRUE(open_database_and_migrate(db));
  // Record 5 is the case with two rows: account 30 has ship 5 as self and ship 4 as enemy in
  // battle 2, and the lower ship id 4 gives enemy, whichever was inserted first. Record 4 names
  // account 40, which has no row, and record 6 names no account, so both stay NULL. quote() tells
  // that NULL from an empty text.
  EXPECT_EQ(sqlite3_shell(db, "SELECT record_id, quote(self_relation) FROM replay_record ORDER BY record_id;"),
            "1|'enemy'\n2|'self'\n3|'ally'\n4|NULL\n5|'enemy'\n6|NULL\n");
}

// Blue recorded twice and red once; the players' rows were last written from blue's recording without
// results, which the row showed. Now the recording with the most figures is the row, red's where blue's
// figures are gone, and a battle recorded once is left as it was.
TEST(Migrations, SummariesTakeTheRecordingWithTheMostFigures) {
  qh_test::TempDir dir;
  const auto db = dir.path / "quillhaven.db";
  // Prefix 22 prefers the recording player's records and looks at figures only after that;
  // migration 23 puts the number of figures first.
  make_prefix_database(db, 22);
  sqlite3_shell(db,
                "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
                "(1, 100, 'm', 'g', 't', 'p'), (2, 200, 'm', 'g', 't', 'p');"
                "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, "
                "ship_name, nation, species, tier, relation, is_test_ship) VALUES "
                "(1, 10, 'red', '', 1, 'i', 'Kagero', 'n', 'Destroyer', 8, 'enemy', 0), "
                "(1, 20, 'blue', '', 2, 'i', 'Iowa', 'n', 'Battleship', 9, 'self', 0);"
                "INSERT INTO index_source VALUES (1, 'Live', 'live', '/live', 0);"
                "INSERT INTO replay_record (record_id, arena_id, source_id, replay_path, file_mtime, outcome, "
                "self_account_id, self_damage, self_kills, results_available, indexed_at) VALUES "
                "(1, 1, 1, 'red', 4, 'loss', 10, 600, 0, 1, 3), (2, 1, 1, 'blue', 4, 'win', 20, NULL, NULL, 0, 9), "
                "(3, 2, 1, 'c', 4, 'win', 30, NULL, NULL, 0, 3);");
  // Record 2 has the row for battle 1 although it has no damage, because account 20 is the self
  // row and red's 600 does not count against that yet.
  EXPECT_EQ(sqlite3_shell(db, "SELECT arena_id, record_id, quote(self_damage) FROM indexed_match_summary ORDER BY "
                              "arena_id;"),
            "1|2|NULL\n2|3|NULL\n");
  // The summary of a battle recorded once is not written again.
  sqlite3_shell(db, "UPDATE indexed_match_summary SET self_kills = 77 WHERE arena_id = 2;");
  ASSERT_TRUE(open_database_and_migrate(db));
  // Battle 1 moves to red's record 1, the one with figures; its 0 kills is a stored value, not a
  // missing one. Battle 2 still shows the mark.
  EXPECT_EQ(sqlite3_shell(db, "SELECT arena_id, record_id, quote(self_damage), quote(self_kills) FROM "
                              "indexed_match_summary ORDER BY arena_id;"),
            "1|1|600|0\n2|3|NULL|77\n");
  // Blue's recording with figures comes: with as many figures as red's, the players' view decides.
  sqlite3_shell(db,
                "INSERT INTO replay_record (record_id, arena_id, source_id, replay_path, file_mtime, outcome, "
                "self_account_id, self_damage, self_kills, results_available, indexed_at) VALUES "
                "(4, 1, 1, 'blue again', 4, 'win', 20, 2334, 1, 1, 2);");
  // Record 4 has damage and kills, as record 1 has, so the count is equal and the self row of
  // account 20 decides. Its indexed_at of 2 is the lowest of the battle, so the later time cannot
  // be what chose it.
  EXPECT_EQ(sqlite3_shell(db, "SELECT record_id, self_damage FROM indexed_match_summary WHERE arena_id = 1;"),
            "4|2334\n");
}

TEST(Migrations, RefusesALedgerThatDoesNotMatch) {
  // One way for the ledger to disagree with the program's migrations, together with the refusal it
  // has to cause.
  struct Case {
    const char* name;
    // How many migrations are applied before the ledger is changed. With 4 there are others
    // waiting, so the case also shows that none of them runs.
    std::size_t prefix;
    // SQL that changes the ledger alone and leaves the schema as the migrations made it.
    const char* tamper;
    // The exact message without its lead, because the returned error and the log line put
    // different words before it.
    const char* error;
  } cases[] = {
      {"newer build", migrations().size(),
       "INSERT INTO quillhaven_migrations VALUES (999, 'future', CURRENT_TIMESTAMP, 1, x'00', 5);",
       "migration 999 was previously applied but is missing in the resolved migrations"},
      {"edited text", 4, "UPDATE quillhaven_migrations SET checksum = x'0102' WHERE version = 3;",
       "migration 3 was previously applied but has been modified"},
      {"half applied", 4, "UPDATE quillhaven_migrations SET success = 0 WHERE version = 4;",
       "migration 4 is partially applied; fix and remove row from quillhaven_migrations table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qh_test::TempDir dir;
    const auto db = dir.path / "quillhaven.db";
    make_prefix_database(db, c.prefix);
    sqlite3_shell(db, c.tamper);
    // The dump holds the schema and the rows as text, ledger included, so comparing it afterwards
    // catches any write made during the refused opening.
    const auto before = sqlite3_shell(db, ".dump");

    // Has to exist before the opening, or the messages logged there would be missed.
    qh_test::LogCapture logs({"quillhaven_config::db"});
    auto pool = open_database_and_migrate(db);
    ASSERT_FALSE(pool);
    EXPECT_EQ(pool.error().to_string(), std::string("migration error: ") + c.error);
    // The failure is the second message captured. at() throws if fewer arrived, so a missing log
    // line fails the test instead of reading past the end.
    EXPECT_EQ(logs.messages().at(1), std::string("Failed to run database migrations: ") + c.error);
    EXPECT_EQ(sqlite3_shell(db, ".dump"), before);  // nothing further applied
  }
}

TEST(Migrations, FailingMigrationLeavesNothingBehindAndKeepsEarlierOnes) {
  qh_test::TempDir dir;
  const auto db = dir.path / "quillhaven.db";
  make_prefix_database(db, 4);
  // Takes the name of a table that migration 5 creates, which makes that migration fail while the
  // four before it are already in place.
  sqlite3_shell(db, "CREATE TABLE indexed_match (x INTEGER);");

  auto pool = open_database_and_migrate(db);
  ASSERT_FALSE(pool);
  EXPECT_EQ(pool.error().to_string(),
            "migration error: while executing migration 5: table indexed_match already exists");
  // The failed migration leaves no ledger row, not even one with success = 0, which by the half
  // applied case above would make later openings refuse the file.
  EXPECT_EQ(sqlite3_shell(db, LEDGER_QUERY), golden_ledger(4));
  // The source uniqueness test finds index_source at prefix 7, so the table would be here if
  // migration 5 had kept part of its work or a later one had run.
  EXPECT_EQ(sqlite3_shell(db, "SELECT count(*) FROM sqlite_master WHERE name = 'index_source';"), "0\n");
}

TEST(Migrations, SourceUniquenessMergesDuplicateLiveSources) {
  qh_test::TempDir dir;
  const auto db = dir.path / "quillhaven.db";
  // Prefix 7 ends before migration 8, so two live sources can still stand side by side and hold
  // the same replay path.
  make_prefix_database(db, 7);
  // Paths: a = only 2 has results; b = equal results, 2 indexed later; c = full tie; d = only on source 2;
  // e = 1 has results, 2 not. Sources 3 and 5 share a folder.
  sqlite3_shell(db, R"(
    INSERT INTO index_source VALUES (1, 'Live replays', 'live', '/g/replays', 10), (2, 'Live replays', 'live', NULL, 11),
      (3, 'A', 'imported_dir', '/x', 12), (4, 'B', 'imported_dir', '/X', 13), (5, 'C', 'ad_hoc', '/x', 14);
    INSERT INTO indexed_match VALUES (7, 100, 'm', 'mode', 't', 'g', NULL);
    INSERT INTO replay_record (record_id, arena_id, source_id, replay_path, outcome, results_available, indexed_at) VALUES
      (1, 7, 1, 'a', 'win', 0, 5), (2, 7, 2, 'a', 'win', 1, 4),
      (3, 7, 1, 'b', 'win', 1, 5), (4, 7, 2, 'b', 'win', 1, 6),
      (5, 7, 1, 'c', 'win', 0, 5), (6, 7, 2, 'c', 'win', 0, 5),
      (7, 7, 2, 'd', 'win', 0, 1),
      (8, 7, 1, 'e', 'win', 1, 1), (9, 7, 2, 'e', 'win', 0, 9),
      (10, 7, 5, 'f', 'win', 0, 1);
  )");
  ASSERT_TRUE(open_database_and_migrate(db));
  // Source 2 is merged into source 1. For a path in both, the record with results stays (a keeps
  // 2, e keeps 8 although 9 was indexed later), then the one indexed later (b keeps 4), then the
  // lower id (c keeps 5). Path d exists on source 2 alone, so its record 7 just moves to source 1.
  // Record 10 belongs to source 5 and is untouched.
  EXPECT_EQ(sqlite3_shell(db, "SELECT record_id, source_id, replay_path FROM replay_record ORDER BY record_id;"),
            "2|1|a\n4|1|b\n5|1|c\n7|1|d\n8|1|e\n10|5|f\n");
  // Sources 3 and 5 share /x: the lower id keeps the folder, and 5 stays with a NULL path because
  // record 10 points to it. /X differs in case and counts as another folder.
  EXPECT_EQ(sqlite3_shell(db, "SELECT source_id, quote(root_path) FROM index_source ORDER BY source_id;"),
            "1|'/g/replays'\n3|'/x'\n4|'/X'\n5|NULL\n");
  // Refused even with a NULL path. NULLs never collide in a unique index, so a second live source
  // has to be stopped by its kind.
  EXPECT_NE(sqlite3_shell(db, "INSERT INTO index_source VALUES (9, 'L', 'live', NULL, 1);").find("UNIQUE"),
            std::string::npos);
  // /x belongs to source 3, an imported folder, so a path is unique across the kinds and not just
  // within one.
  EXPECT_NE(sqlite3_shell(db, "INSERT INTO index_source VALUES (9, 'L', 'ad_hoc', '/x', 1);").find("UNIQUE"),
            std::string::npos);
  // Accepted beside source 5, whose path is NULL too. Id 9 is still free since both inserts above
  // failed.
  EXPECT_EQ(sqlite3_shell(db, "INSERT INTO index_source VALUES (9, 'L', 'ad_hoc', NULL, 1);"), "");
}

TEST(Migrations, SchemaConstraintsHold) {
  qh_test::TempDir dir;
  const auto db = dir.path / "quillhaven.db";
  ASSERT_TRUE(open_database_and_migrate(db));
  for (const char* table : {"render_options", "mod_manager"}) {
    // These tables refuse id 2. Looking for the text of the CHECK error, not just for some error,
    // keeps a missing table or column from passing as success.
    EXPECT_NE(sqlite3_shell(db, std::string("INSERT INTO ") + table + " (id, data) VALUES (2, '{}');")
                  .find("CHECK constraint failed"),
              std::string::npos);
  }
  EXPECT_NE(sqlite3_shell(db, "INSERT INTO armor_viewer_defaults (id) VALUES (2);").find("CHECK constraint failed"),
            std::string::npos);
  // Deleting a tracked player takes its names, battles and instants with it (foreign keys on).
  EXPECT_EQ(sqlite3_shell(db,
                          "PRAGMA foreign_keys = ON;"
                          "INSERT INTO tracked_player VALUES (1, 'a', 0, '', '');"
                          "INSERT INTO tracked_player_name VALUES (1, 'old');"
                          "INSERT INTO tracked_player_arena VALUES (1, 99, 0);"
                          "INSERT INTO tracked_player_timestamp VALUES (1, 5, 1);"
                          "DELETE FROM tracked_player;"
                          "SELECT (SELECT count(*) FROM tracked_player_name) + (SELECT count(*) FROM "
                          "tracked_player_arena) + (SELECT count(*) FROM tracked_player_timestamp);"),
            "0\n");
}

}  // namespace
