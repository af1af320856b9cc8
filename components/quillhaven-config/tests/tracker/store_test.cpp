#include "quillhaven_config/tracker/store.hpp"

#include "../support/test_db.hpp"
#include "krev_core/try.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven_config;
using namespace quillhaven_config::tracker;
using qh_test::sqlite3_shell;

struct Db : qh_test::TestDb {
  [[nodiscard]] std::expected<void, db::DbError> write(const TrackerWriteRows& rows) {
    auto tx = KREV_TRY(pool.begin("BEGIN IMMEDIATE"));
    KREV_TRY(write_tracker_rows(tx.connection(), rows));
    return tx.commit();
  }
};

TrackedPlayerUpsert player(AccountId id, PlayerMergeMode mode, std::vector<std::string> names = {},
                           std::string name = "p", std::string notes = "") {
  return {{id, std::move(name), 7, "CLAN", std::move(notes)}, std::move(names), mode};
}

std::vector<std::string> written(Db& db, const TrackerWriteRows& rows) {
  db.statements.clear();
  auto r = db.write(rows);
  EXPECT_TRUE(r) << r.error().to_string();
  std::vector<std::string> out(db.statements.begin() + 1, db.statements.end() - 1);  // without BEGIN and COMMIT
  return out;
}

TEST(TrackerWriter, IssuesTheBatchedStatementsInModeOrder) {
  Db db;
  EXPECT_TRUE(written(db, {}).empty());
  EXPECT_EQ(written(db, {.replace = true}),
            (std::vector<std::string>{"DELETE FROM tracked_player_name", "DELETE FROM tracked_player_arena",
                                      "DELETE FROM tracked_player_timestamp", "DELETE FROM tracked_player"}));
  EXPECT_EQ(written(db, {.players = {player(1, PlayerMergeMode::Keep), player(2, PlayerMergeMode::Keep)}}),
            std::vector<std::string>{"INSERT INTO tracked_player (account_id, last_name, clan_id, clan, notes) VALUES "
                                     "(?, ?, ?, ?, ?), (?, ?, ?, ?, ?) ON CONFLICT(account_id) DO NOTHING"});

  TrackerWriteRows mixed{.players = {player(10, PlayerMergeMode::Keep), player(11, PlayerMergeMode::Notes),
                                     player(12, PlayerMergeMode::Identity, {"a", "a", "b"}),
                                     player(13, PlayerMergeMode::Full)}};
  const auto texts = written(db, mixed);
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_TRUE(
      texts[0].ends_with("(?, ?, ?, ?, ?) ON CONFLICT(account_id) DO UPDATE SET last_name=excluded.last_name, "
                         "clan_id=excluded.clan_id, clan=excluded.clan, notes=excluded.notes"));
  EXPECT_EQ(texts[1], "DELETE FROM tracked_player_name WHERE account_id IN (?)");
  EXPECT_TRUE(texts[2].ends_with("clan=excluded.clan"));
  EXPECT_EQ(texts[3], "DELETE FROM tracked_player_name WHERE account_id IN (?)");
  EXPECT_EQ(texts[4], "INSERT OR IGNORE INTO tracked_player_name (account_id, name) VALUES (?, ?), (?, ?), (?, ?)");
  EXPECT_TRUE(texts[5].ends_with("DO UPDATE SET notes=excluded.notes"));
  EXPECT_TRUE(texts[6].ends_with("DO NOTHING"));
  EXPECT_EQ(db.sql("SELECT group_concat(name) FROM tracked_player_name;"), "a,b\n");

  TrackerWriteRows many;
  for (AccountId id = 1000; id < 1401; ++id) many.players.push_back(player(id, PlayerMergeMode::Full, {"old"}));
  const auto big = written(db, many);
  ASSERT_EQ(big.size(), 6u);  // 2 inserts, then per batch of players: deletion and names
  EXPECT_EQ(std::count(big[0].begin(), big[0].end(), '?'), 2000);
  EXPECT_EQ(std::count(big[2].begin(), big[2].end(), '?'), 400);
  EXPECT_EQ(big[4], "DELETE FROM tracked_player_name WHERE account_id IN (?)");
  EXPECT_EQ(db.sql("SELECT count(*) FROM tracked_player_name WHERE name = 'old';"), "401\n");
}

TEST(TrackerWriter, MergeModesDecideWhatAStoredPlayerTakes) {
  struct Case {
    PlayerMergeMode mode;
    const char* row;
    const char* names;
  } cases[] = {
      {PlayerMergeMode::Full, "new|9|NEWC|new notes", "z"},
      {PlayerMergeMode::Identity, "new|9|NEWC|old notes", "z"},
      {PlayerMergeMode::Notes, "old|1|OLDC|new notes", "x,y"},
      {PlayerMergeMode::Keep, "old|1|OLDC|old notes", "x,y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Db db;
    ASSERT_TRUE(db.write({.players = {{{5, "old", 1, "OLDC", "old notes"}, {"x", "y"}, PlayerMergeMode::Full}},
                          .arenas = {{5, 100, false}}}));
    ASSERT_TRUE(db.write({.players = {{{5, "new", 9, "NEWC", "new notes"}, {"z"}, c.mode},
                                      {{6, "fresh", 2, "C", "n"}, {"q"}, c.mode}}}));
    EXPECT_EQ(db.sql("SELECT last_name, clan_id, clan, notes FROM tracked_player WHERE account_id = 5;"),
              std::string(c.row) + "\n");
    EXPECT_EQ(db.sql("SELECT group_concat(name) FROM (SELECT name FROM tracked_player_name WHERE account_id = 5 "
                     "ORDER BY name);"),
              std::string(c.names) + "\n");
    // A player without a stored row is inserted whole; its names only with Full and Identity.
    EXPECT_EQ(db.sql("SELECT last_name || notes FROM tracked_player WHERE account_id = 6;"), "freshn\n");
    // Updating in place never cascades away the player's encounters.
    EXPECT_EQ(db.sql("SELECT count(*) FROM tracked_player_arena;"), "1\n");
  }
  Db db;
  ASSERT_TRUE(db.write({.players = {player(5, PlayerMergeMode::Full, {"x"})}}));
  ASSERT_TRUE(db.write({.players = {player(5, PlayerMergeMode::Identity, {})}}));
  EXPECT_EQ(db.sql("SELECT count(*) FROM tracked_player_name;"), "0\n");
}

TEST(TrackerWriter, EncountersUpsertAndNeedTheirPlayer) {
  Db db;
  ASSERT_TRUE(db.write({.players = {player(1, PlayerMergeMode::Keep)},
                        .arenas = {{1, 50, false}, {1, 50, true}},
                        .timestamps = {{1, {1000, 1}, false}, {1, {1000, 999}, true}}}));
  EXPECT_EQ(db.sql("SELECT arena_id, in_division FROM tracked_player_arena;"), "50|1\n");
  EXPECT_EQ(db.sql("SELECT seen_at, in_division FROM tracked_player_timestamp;"), "1000|1\n");
  ASSERT_TRUE(db.write({.arenas = {{1, 50, false}}}));
  EXPECT_EQ(db.sql("SELECT in_division FROM tracked_player_arena;"), "0\n");

  auto r = db.write({.arenas = {{2, 51, false}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "FOREIGN KEY constraint failed");
}

TEST(TrackerRead, ReadsEveryTableAndSkipsInstantsOutOfRange) {
  Db db;
  db.sql(R"(INSERT INTO tracked_player VALUES (1, 'a', 3, 'C', 'n'), (-2, 'b', 0, '', '');
            INSERT INTO tracked_player_name VALUES (1, 'old'), (99, 'orphan');
            INSERT INTO tracked_player_arena VALUES (1, 30, 0), (1, -10, 2);
            INSERT INTO tracked_player_timestamp VALUES (1, -377705023201, 0), (1, 253402207200, 1),
              (1, -377705023202, 0), (1, 253402207201, 1);)");
  qh_test::LogCapture logs({"quillhaven_config::tracker"});
  auto rows = read_tracker_rows(db.pool);
  ASSERT_TRUE(rows) << rows.error().to_string();
  EXPECT_EQ(rows->players, (std::vector<TrackedPlayerRow>{{-2, "b", 0, "", ""}, {1, "a", 3, "C", "n"}}));
  EXPECT_EQ(rows->names, (std::vector<TrackedNameRow>{{1, "old"}, {99, "orphan"}}));
  EXPECT_EQ(rows->arenas, (std::vector<TrackedArenaRow>{{1, -10, true}, {1, 30, false}}));
  EXPECT_EQ(rows->timestamps, (std::vector<TrackedTimestampRow>{{1, {MIN_INSTANT_SECONDS, 0}, false},
                                                                {1, {MAX_INSTANT_SECONDS, 0}, true}}));
  EXPECT_EQ(logs.messages(),
            (std::vector<std::string>{"a tracked encounter at second -377705023202 is not a timestamp; skipping it",
                                      "a tracked encounter at second 253402207201 is not a timestamp; skipping it"}));

  db.sql("INSERT INTO tracked_player_arena VALUES (1, 'abc', 0);");
  auto bad = read_tracker_rows(db.pool);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().to_string(),
            "error occurred while decoding column \"arena_id\": mismatched types; expected INTEGER");
}

TEST(TrackerAggregates, DecodeByColumnNameWithNullsAndRangeRules) {
  Db db;
  auto decode = [&](const std::string& select) {
    auto conn = db.pool.acquire();
    auto stmt = (*conn)->prepare(select);
    EXPECT_TRUE(stmt->step().value_or(false));
    return std::make_tuple(PlayerAggregateRow::from_row(*stmt), ClanHistoryRow::from_row(*stmt),
                           DivisionMateRow::from_row(*stmt));
  };
  auto [player_row, clan_row, mate_row] = decode(
      "SELECT 5 AS account_id, NULL AS latest_name, NULL AS clan, 3 AS match_count, 8 AS arena_id, 253402207201 AS "
      "timestamp");
  ASSERT_TRUE(player_row && clan_row && mate_row);
  EXPECT_EQ(player_row->latest_name, "");
  EXPECT_EQ(player_row->match_count, 3);
  EXPECT_EQ(clan_row->timestamp, Instant{});
  EXPECT_EQ(mate_row->arena_id, 8);

  auto [bad_count, _1, _2] = decode("SELECT 5 AS account_id, 'n' AS latest_name, 'c' AS clan, 2.5 AS match_count");
  ASSERT_FALSE(bad_count);
  EXPECT_NE(bad_count.error().to_string().find("\"match_count\""), std::string::npos);
}

TEST(TrackerImport, FoldsIntoTheTablesOrLeavesThemAsTheyWere) {
  Db db;
  TrackerWriteRows rows{.players = {player(1, PlayerMergeMode::Full, {"x", "x"}), player(2, PlayerMergeMode::Full)},
                        .arenas = {{1, 10, false}, {1, 11, true}, {2, 10, false}, {2, 12, false}, {2, 13, false}},
                        .timestamps = {{1, {5, 0}, false},
                                       {1, {5, 7}, true},
                                       {1, {6, 0}, false},
                                       {2, {5, 0}, false},
                                       {2, {7, 0}, false},
                                       {2, {8, 0}, false}}};
  EXPECT_EQ(TrackerCounts::of(rows).debug(), "TrackerCounts { players: 2, names: 1, arenas: 5, timestamps: 5 }");

  db.statements.clear();
  auto must_fold = import_tracker_rows(db.pool, TrackerWriteRows{.replace = true});
  ASSERT_FALSE(must_fold);
  EXPECT_EQ(must_fold.error().to_string(), "an import must fold into what is stored, not replace it");
  EXPECT_TRUE(db.statements.empty());

  auto first = import_tracker_rows(db.pool, rows);
  ASSERT_TRUE(first) << first.error().to_string();
  EXPECT_EQ(*first, TrackerCounts::of(rows));
  auto again = import_tracker_rows(db.pool, rows);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);

  // Different earlier names lower the stored name count and still pass.
  auto renamed = import_tracker_rows(db.pool, {.players = {player(1, PlayerMergeMode::Full, {})}});
  ASSERT_TRUE(renamed) << renamed.error().to_string();
  EXPECT_EQ(renamed->names, 0u);

  const auto before = db.sql(".dump tracked_player%");
  db.sql(
      "CREATE TRIGGER fail_arena BEFORE INSERT ON tracked_player_arena WHEN NEW.arena_id = 99 "
      "BEGIN SELECT RAISE(ABORT, 'injected'); END;");
  auto failed = import_tracker_rows(
      db.pool, {.players = {player(3, PlayerMergeMode::Full, {"n"})}, .arenas = {{3, 98, false}, {3, 99, false}}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "the tracker tables could not be written");
  EXPECT_EQ(std::get<TrackerImportError::WriteFailed>(failed.error().value).error.message, "injected");
  EXPECT_EQ(db.sql(".dump tracked_player%"), before);

  // Triggers that silently drop rows stand for a writer that lost data: the checks refuse to commit.
  db.sql(
      "CREATE TRIGGER drop_names BEFORE INSERT ON tracked_player_name BEGIN SELECT RAISE(IGNORE); END;"
      "CREATE TRIGGER drop_player BEFORE INSERT ON tracked_player WHEN NEW.account_id = 4 "
      "BEGIN SELECT RAISE(IGNORE); END;");
  auto fewer = import_tracker_rows(db.pool, {.players = {player(5, PlayerMergeMode::Full, {"n"})}});
  ASSERT_FALSE(fewer);
  EXPECT_EQ(fewer.error().to_string(),
            "the tables hold fewer rows than the import put in them (TrackerCounts { players: 1, names: 1, arenas: 0, "
            "timestamps: 0 } contributed, TrackerCounts { players: 2, names: 0, arenas: 5, timestamps: 5 } before, "
            "TrackerCounts { players: 3, names: 0, arenas: 5, timestamps: 5 } after)");
  auto missing = import_tracker_rows(db.pool, {.players = {player(4, PlayerMergeMode::Keep)}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "0 of the 1 imported accounts have a row");
  EXPECT_EQ(db.sql(".dump tracked_player%"), before);
}

}  // namespace
