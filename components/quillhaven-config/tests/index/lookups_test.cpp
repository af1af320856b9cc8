/*
 * Runs the index's lookup functions for players, ships, replays, clan changes and division mates
 * against a small database whose answers can be counted by hand. The fixture writes the same eight
 * battles through SQL before each test, and each test has a database of its own, so the writes of
 * one do not reach another. Two tests change rows between searches and ask again, which makes the
 * order of their steps part of what they check. Where a test sorts a result first, the order of
 * that result is not being checked.
 */
#include "quillhaven_config/index/lookups.hpp"

#include "../support/migrated_db.hpp"

#include <algorithm>

namespace quillhaven_config::index {
namespace {

// Eight battles recorded by account 10. Account 1234 sails as Bob [OLD] in the first three and as
// Alice [NEW] in the other five; battle 105 has a division of 10, 1234 and 55; battle 108 is also
// in a second source, without a file time; account 0 is an unnamed bot.
class IndexLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string sql =
        "INSERT INTO index_source VALUES (1, 'Live replays', 'live', '/live', 0), (2, 'imp', 'imported_dir', '/imp', "
        "0);";
    // Battle n gets id 100 + n, time n * 1000 and damage n * 10000, so battle 103 lies at 3000
    // with 30000 damage. The expected windows and counts in the tests are read off these formulas.
    for (int n = 1; n <= 8; ++n) {
      const std::string arena = std::to_string(100 + n);
      const std::string ts = std::to_string(n * 1000);
      const bool old_name = n <= 3;
      // Division 7 goes to accounts 10 and 1234 in battle 105 alone. Everywhere else the column is
      // NULL, so no other battle can yield a division mate.
      const std::string division = n == 5 ? "7" : "NULL";
      sql +=
          "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group, game_mode_id) "
          "VALUES (" +
          arena + ", " + ts + ", 'm', 'Domination', 'RandomBattle', 'pvp', 7);";
      sql +=
          "INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, "
          "self_ship_id, self_damage, results_available, indexed_at) VALUES (" +
          arena + ", 1, '/live/" + arena + "', " + ts + ", 'win', 10, 100, " + std::to_string(n * 10000) + ", 1, 1);";
      sql +=
          "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, "
          "nation, species, tier, relation, division_id, is_test_ship) VALUES "
          "(" +
          arena + ", 10, 'Me', 'OWN', 100, 'PJSB', 'Yamato', 'japan', 'Battleship', 10, 'self', " + division +
          ", 0),"
          "(" +
          arena + ", 1234, '" + (old_name ? "Bob" : "Alice") + "', '" + (old_name ? "OLD" : "NEW") +
          "', 200, 'PASD', 'Fletcher', 'usa', 'Destroyer', 9, 'ally', " + division +
          ", 0),"
          "(" +
          arena + ", 0, 'bobzero', '', 300, 'PBSC', 'Hipper', 'germany', 'Cruiser', 8, 'enemy', NULL, 0);";
    }
    sql +=
        "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, "
        "nation, species, tier, relation, division_id, is_test_ship) VALUES "
        "(105, 55, 'Mate', 'CL', 400, 'PRSD', 'Khabarovsk', 'ussr', 'Destroyer', 10, 'ally', 7, 0);";
    // These make battles 108 and 105 have two records each. The added ones were indexed later (9
    // against 1) but lack damage, and the one of 108 also has another outcome, so a test can tell
    // which of the two a lookup picked.
    sql +=
        "INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, "
        "self_ship_id, results_available, indexed_at) VALUES (108, 2, '/imp/108', NULL, 'loss', 10, 100, 1, 9),"
        "(105, 2, '/imp/105', 5, 'win', 10, 100, 1, 9);";
    db_.fill(sql);
  }
  qh_test::MigratedDb db_;
};

TEST_F(IndexLookups, FindsPlayersByAnyOfTheirNamesAndShowsTheLatest) {
  // The search matches the old name in another case but shows the latest name and clan. The count
  // of 3 covers the battles under the matching name, not all eight. The bot "bobzero" also
  // contains the text and is left out.
  EXPECT_EQ(search_players(db_.pool, "BOB", 50).value(), (std::vector<IndexedPlayer>{{1234, "Alice", "NEW", 3}}));
  // "_" acts as a wildcard for one character: no stored name contains an underscore, yet the three
  // named accounts 10, 55 and 1234 are found.
  const auto everyone = search_players(db_.pool, "_", 50).value();
  EXPECT_EQ(everyone.size(), 3u);
  for (const auto& p : everyone) EXPECT_NE(p.account_id, 0);
  EXPECT_EQ(search_players(db_.pool, "", 1).value().size(), 1u);
  EXPECT_TRUE(search_players(db_.pool, "a%z", 50).value().empty());
}

// The searches read summaries that triggers keep; every later write to the index must reach them.
TEST_F(IndexLookups, PlayerSearchFollowsRenamesRemovalsAndNewTimes) {
  const auto found = [&](std::string_view text) { return search_players(db_.pool, text, 50).value(); };
  // The index writer's upsert renames 1234 in the newest battle.
  db_.fill(
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation, "
      "species, tier, relation, is_test_ship) VALUES (108, 1234, 'Alicia', 'NEW', 200, 'PASD', 'Fletcher', 'usa', "
      "'Destroyer', 9, 'ally', 0) ON CONFLICT(arena_id, account_id, ship_id) DO UPDATE SET player_name = "
      "excluded.player_name;");
  EXPECT_EQ(found("alicia"), (std::vector<IndexedPlayer>{{1234, "Alicia", "NEW", 1}}));
  // The four battles 104 to 107 still carry "Alice", so the old name finds the account with count
  // 4 while the name shown comes from battle 108.
  EXPECT_EQ(found("alice"), (std::vector<IndexedPlayer>{{1234, "Alicia", "NEW", 4}}));
  // Battle 108 turns out to be the oldest, then the newest again.
  db_.fill("UPDATE indexed_match SET timestamp = 1 WHERE arena_id = 108;");
  // The latest name goes by the battle's time, not by its id or by when the row was written: with
  // battle 108 at time 1, battle 107 is the newest and "Alice" is shown again. The match on
  // "alicia" itself remains.
  EXPECT_EQ(found("alicia"), (std::vector<IndexedPlayer>{{1234, "Alice", "NEW", 1}}));
  db_.fill("UPDATE indexed_match SET timestamp = 9000 WHERE arena_id = 108;");
  EXPECT_EQ(found("alicia"), (std::vector<IndexedPlayer>{{1234, "Alicia", "NEW", 1}}));
  // Removing the newest battle brings back the name of the one before; removals, direct or with their
  // match, leave the counts.
  db_.fill("DELETE FROM indexed_vehicle WHERE arena_id = 108 AND account_id = 1234;");
  EXPECT_TRUE(found("alicia").empty());
  EXPECT_EQ(found("alice"), (std::vector<IndexedPlayer>{{1234, "Alice", "NEW", 4}}));
  db_.fill("DELETE FROM indexed_vehicle WHERE arena_id = 101 AND account_id = 1234;");
  EXPECT_EQ(found("bob"), (std::vector<IndexedPlayer>{{1234, "Alice", "NEW", 2}}));
  // The matches are deleted, not the player rows, so the foreign keys have to be on for this
  // connection to take those rows along. Battles 101 and 104 to 107 stay. Account 1234 lost its
  // row in 101 before, which gives 4 for it and 5 for account 10.
  db_.fill("PRAGMA foreign_keys = ON; DELETE FROM indexed_match WHERE arena_id IN (102, 103, 108);");
  EXPECT_TRUE(found("bob").empty());
  EXPECT_EQ(found(""),
            (std::vector<IndexedPlayer>{{10, "Me", "OWN", 5}, {1234, "Alice", "NEW", 4}, {55, "Mate", "CL", 1}}));
  EXPECT_EQ(found("m"), (std::vector<IndexedPlayer>{{10, "Me", "OWN", 5}, {55, "Mate", "CL", 1}}));
}

TEST_F(IndexLookups, FindsTheShipsTheRecordingPlayerSailed) {
  EXPECT_EQ(search_own_ships(db_.pool, "yam", 50).value(),
            (std::vector<ShipMatchCount>{{100, std::string("Yamato"), 8}}));
  // The Fletcher is in every battle but is sailed by account 1234, never by the recording player.
  EXPECT_TRUE(search_own_ships(db_.pool, "fletcher", 50).value().empty());
  // A battle recorded twice counts once, until its last record goes; a record may change its ship.
  const auto yamato = [&] { return search_own_ships(db_.pool, "yam", 50).value().at(0).match_count; };
  db_.fill("DELETE FROM replay_record WHERE replay_path = '/imp/105';");
  EXPECT_EQ(yamato(), 8);
  db_.fill("DELETE FROM replay_record WHERE replay_path = '/live/101';");
  EXPECT_EQ(yamato(), 7);
  // Battle 102 leaves Yamato's count and enters Fletcher's, so the change has to reach both ships:
  // 7 falls to 6 and a new entry with 1 appears.
  db_.fill("UPDATE replay_record SET self_ship_id = 200 WHERE replay_path = '/live/102';");
  EXPECT_EQ(yamato(), 6);
  EXPECT_EQ(search_own_ships(db_.pool, "fletch", 50).value(),
            (std::vector<ShipMatchCount>{{200, std::string("Fletcher"), 1}}));
}

TEST_F(IndexLookups, ListsDistinctPlayersWithinTheFilter) {
  auto all = distinct_players(db_.pool, IndexFilter{}).value();
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.account_id < b.account_id; });
  EXPECT_EQ(all, (std::vector<IndexedPlayer>{{10, "Me", "OWN", 8}, {55, "Mate", "CL", 1}, {1234, "Alice", "NEW", 8}}));

  // Both ends of the window count: times 2000 and 3000 are battles 102 and 103, giving two battles
  // each to accounts 10 and 1234. Account 55 plays only in 105 and drops out.
  IndexFilter window;
  window.from = 2000;
  window.to = 3000;
  window.source_ids = std::vector<SourceId>{SourceId{1}, SourceId{2}};
  const auto two = distinct_players(db_.pool, window).value();
  ASSERT_EQ(two.size(), 2u);
  for (const auto& p : two) EXPECT_EQ(p.match_count, 2);

  // A list of sources that is set but empty selects nothing, while a filter without a list selects
  // every source. Each lookup has to keep the two apart, or a user with no source chosen would see
  // everything.
  IndexFilter none;
  none.source_ids = std::vector<SourceId>{};
  EXPECT_TRUE(distinct_players(db_.pool, none).value().empty());
  EXPECT_TRUE(self_account_ids(db_.pool, none).value().empty());
  EXPECT_TRUE(list_indexed_replays(db_.pool, none, 1234).value().empty());
  EXPECT_TRUE(clan_history_corrections(db_.pool, none).value().empty());
  EXPECT_TRUE(division_mate_encounters(db_.pool, none).value().empty());
}

TEST_F(IndexLookups, ListsEachBattleOnceNewestFirst) {
  EXPECT_EQ(self_account_ids(db_.pool, IndexFilter{}).value(), (std::unordered_set<std::int64_t>{10}));
  const auto battles = list_indexed_replays(db_.pool, IndexFilter{}, 1234).value();
  ASSERT_EQ(battles.size(), 8u);
  EXPECT_EQ(battles.front().arena_id, 108);
  EXPECT_EQ(battles.front().replay_path, "/live/108");  // the record with a file time wins
  EXPECT_EQ(battles.front().self_ship_name, std::optional<std::string>("Yamato"));
  EXPECT_EQ(battles.back().arena_id, 101);

  // Without a filter battle 108 shows its live record. Here the filter has to apply before one
  // record is chosen for the battle, or the live record, a win, would be taken first and the
  // battle lost. Battle 105's record in this source is a win and is dropped.
  IndexFilter imported;
  imported.source_ids = std::vector<SourceId>{SourceId{2}};
  imported.outcome = Outcome::Loss;
  imported.self_species = "Battleship";
  imported.self_tier = 10;
  const auto only = list_indexed_replays(db_.pool, imported, 1234).value();
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].replay_path, "/imp/108");

  // Both limits are included: 30000, 40000 and 50000 are battles 103, 104 and 105. Ship 300 is an
  // enemy in every battle and so removes none.
  IndexFilter damage;
  damage.min_damage = 30000;
  damage.max_damage = 50000;
  damage.enemy_ship_id = 300;
  // Battle 105 lists its record with damage, not the later indexed one of the second source, which has none.
  EXPECT_EQ(list_indexed_replays(db_.pool, damage, 1234).value().size(), 3u);
  EXPECT_TRUE(list_indexed_replays(db_.pool, IndexFilter{}, 99).value().empty());
}

TEST_F(IndexLookups, FindsClanChangesAndDivisionMates) {
  // A correction is a battle in which an account's clan differs from its latest one. Account 1234
  // ends in NEW, so its three battles under OLD are listed; the other accounts keep one clan
  // throughout.
  auto corrections = clan_history_corrections(db_.pool, IndexFilter{}).value();
  std::sort(corrections.begin(), corrections.end(),
            [](const auto& a, const auto& b) { return a.arena_id < b.arena_id; });
  EXPECT_EQ(corrections, (std::vector<ClanHistoryCorrection>{
                             {1234, 101, 1000, "OLD"}, {1234, 102, 2000, "OLD"}, {1234, 103, 3000, "OLD"}}));

  // Account 10 shares the division too but is the recording player, so it is not listed as its own
  // mate.
  auto mates = division_mate_encounters(db_.pool, IndexFilter{}).value();
  std::sort(mates.begin(), mates.end(), [](const auto& a, const auto& b) { return a.account_id < b.account_id; });
  EXPECT_EQ(mates, (std::vector<DivisionMateEncounter>{{55, 105, 5000}, {1234, 105, 5000}}));
}

}  // namespace
}  // namespace quillhaven_config::index
