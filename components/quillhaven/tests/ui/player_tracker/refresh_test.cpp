/*
 * Runs the tracker's three index reads against a migrated database in a temporary directory: the
 * full refresh, the division pass and the own-accounts read. Each read is a job started on the
 * runtime, waited for and taken, and its result is then handed to an apply function that changes a
 * PlayerTracker. The tests check what that step merges, which change marks and revision it leaves,
 * and that empty or failed reads leave the tracker's data as it was. The expected values come from
 * the four battles that the fixture inserts before each test.
 */
#include "quillhaven/ui/player_tracker/refresh.hpp"

#include "krev_core/temp_dir.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace quillhaven::ui::player_tracker;
using quillhaven_config::tracker::AccountId;
using quillhaven_config::tracker::ArenaId;
using quillhaven_config::tracker::Instant;
using quillhaven_viewmodel::player_tracker::TrackedPlayer;

// Battles 101..104 recorded by account 10 (and 11 in 104). Account 20 sails in all four, as "Old" [AA] in
// 101 and 102 and as "New" [BB] from 103; account 30 only in 102, in account 10's division (7).
class TrackerRefresh : public ::testing::Test {
 protected:
  // Builds one script for all battles. For n = 2 it inserts arena 102 at 2000 seconds, recorded by
  // account 10 in division 7, with account 20 still named "Old".
  void SetUp() override {
    std::string sql = "INSERT INTO index_source VALUES (1, 'Live replays', 'live', '/live', 0);";
    for (int n = 1; n <= 4; ++n) {
      const std::string arena = std::to_string(100 + n);
      const std::string ts = std::to_string(n * 1000);
      // The recorder changes in the last battle so that the own accounts are a set of two, which a
      // read of a single recorder would miss.
      const std::string self = n == 4 ? "11" : "10";
      const std::string division = n == 2 ? "7" : "NULL";
      sql +=
          "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group, game_mode_id) "
          "VALUES (" +
          arena + ", " + ts + ", 'm', 'Domination', 'RandomBattle', 'pvp', 7);";
      sql +=
          "INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, "
          "self_ship_id, self_damage, results_available, indexed_at) VALUES (" +
          arena + ", 1, '/live/" + arena + "', " + ts + ", 'win', " + self + ", 100, 1000, 1, 1);";
      sql +=
          "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, "
          "nation, species, tier, relation, division_id, is_test_ship) VALUES (" +
          arena + ", " + self + ", 'Me', 'OWN', 100, 'PJSB', 'Yamato', 'japan', 'Battleship', 10, 'self', " + division +
          ", 0), (" + arena + ", 20, '" + (n <= 2 ? "Old" : "New") + "', '" + (n <= 2 ? "AA" : "BB") +
          "', 200, 'PASD', 'Fletcher', 'usa', 'Destroyer', 9, 'enemy', NULL, 0);";
      // The mate's row carries the same division 7 as the recorder's row in arena 102; that shared
      // number is what makes the battle a division encounter.
      if (n == 2) {
        sql +=
            "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, "
            "nation, species, tier, relation, division_id, is_test_ship) VALUES (102, 30, 'Mate', '', 300, "
            "'PBSC', 'Hipper', 'germany', 'Cruiser', 8, 'ally', 7, 0);";
      }
    }
    auto conn = pool.acquire().value();
    ASSERT_TRUE(conn->execute_script(sql)) << "fixture";
  }

  // Runs one refresh to its end. It returns a value, so the fatal ASSERT macros cannot be used
  // here; a missing result is reported and replaced by an empty IndexRefresh.
  IndexRefresh read() {
    auto job = refresh_tracker_from_index(*runtime, pool);
    job.wait();
    auto result = job.take();
    EXPECT_TRUE(result);
    EXPECT_FALSE(job.started());  // handed over once
    return result ? std::move(*result) : IndexRefresh{};
  }

  // Member order matters: the pool opens a file inside dir, so dir must be constructed first and,
  // as members are destroyed in reverse, removed last.
  krev_core::TempDir dir;
  quillhaven_config::db::DbPool pool =
      quillhaven_config::db::open_database_and_migrate(dir.path() / "quillhaven.db").value();
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime = quillhaven_config::tables::Runtime::multi_thread(1);
};

// Account 20 is already tracked with user data, which shows what the index overrides and what it
// must keep. Name and clan come from the latest battle, while notes, former names and clan id
// survive.
TEST_F(TrackerRefresh, RebuildsFromTheIndexWithoutTheOwnAccounts) {
  PlayerTracker tracker;
  TrackedPlayer known;
  known.db_id = 20;
  known.last_name = "Older";
  known.names = {"Oldest"};
  known.notes = "aims well";
  known.clan_id = 5;
  tracker.tracked_players[20] = known;
  // This pending mark must be gone after the refresh, since rewrite_all then covers the notes as
  // well.
  tracker.changes.mark_notes(20);

  ASSERT_TRUE(apply_index_refresh(tracker, read()));
  EXPECT_FALSE(tracker.tracked_players.contains(10));
  EXPECT_FALSE(tracker.tracked_players.contains(11));
  ASSERT_EQ(tracker.tracked_players.size(), 2U);

  const TrackedPlayer& enemy = tracker.tracked_players.at(20);
  EXPECT_EQ(enemy.last_name, "New");
  EXPECT_EQ(enemy.clan, "BB");
  EXPECT_EQ(enemy.notes, "aims well");
  EXPECT_EQ(enemy.names, std::set<std::string>{"Oldest"});
  EXPECT_EQ(enemy.clan_id, 5);
  EXPECT_EQ(enemy.arena_ids, (std::vector<ArenaId>{101, 102, 103, 104}));
  EXPECT_EQ(enemy.timestamps, (std::vector<Instant>{{1000, 0}, {2000, 0}, {3000, 0}, {4000, 0}}));
  // Account 20 met the recorder four times but never in a division, so its encounters stay out of
  // the division lists.
  EXPECT_TRUE(enemy.division_encounters.arena_ids.empty());

  const TrackedPlayer& mate = tracker.tracked_players.at(30);
  EXPECT_EQ(mate.division_encounters.arena_ids, std::vector<ArenaId>{102});
  EXPECT_EQ(mate.division_encounters.timestamps, (std::vector<Instant>{Instant{2000, 0}}));

  EXPECT_TRUE(tracker.division_pass_done);
  EXPECT_EQ(tracker.own_accounts, (std::unordered_set<AccountId>{10, 11}));
  EXPECT_EQ(tracker.revision, 1U);
  EXPECT_TRUE(tracker.changes.rewrite_all);
  EXPECT_TRUE(tracker.changes.player_notes.empty());

  // A second refresh adds nothing but still marks the tracker.
  const auto before = tracker.tracked_players;
  // Cleared so that the rewrite_all seen below can only come from the second refresh.
  tracker.changes = {};
  ASSERT_TRUE(apply_index_refresh(tracker, read()));
  EXPECT_EQ(tracker.tracked_players, before);
  EXPECT_EQ(tracker.revision, 2U);
  EXPECT_TRUE(tracker.changes.rewrite_all);
}

TEST_F(TrackerRefresh, AnEmptyOrFailedIndexLeavesTheTrackerAlone) {
  PlayerTracker tracker;
  tracker.tracked_players[5].last_name = "Kept";
  {
    // The inner scope ends this connection's lifetime before the reads below and before the pool
    // is closed.
    auto conn = pool.acquire().value();
    ASSERT_TRUE(
        conn->execute_script("DELETE FROM indexed_vehicle; DELETE FROM replay_record; DELETE FROM indexed_match;"));
  }
  EXPECT_FALSE(apply_index_refresh(tracker, read()));
  // A closed pool still yields a result from the job, one with its error set, so the check inside
  // read() holds here too.
  pool.close();
  const IndexRefresh failed = read();
  EXPECT_TRUE(failed.error);
  EXPECT_FALSE(apply_index_refresh(tracker, failed));
  EXPECT_EQ(tracker.tracked_players.size(), 1U);
  EXPECT_EQ(tracker.revision, 0U);
  EXPECT_FALSE(tracker.division_pass_done);
  EXPECT_FALSE(tracker.changes.pending());
}

// Only account 30 is tracked beforehand. Arena 102 also has the recorder's own row in division 7,
// and the pass must not create an entry for it.
TEST_F(TrackerRefresh, DivisionPassMarksOnlyTrackedPlayers) {
  PlayerTracker tracker;
  tracker.tracked_players[30].db_id = 30;
  auto job = record_division_mates(*runtime, pool);
  job.wait();
  const auto rows = job.take();
  ASSERT_TRUE(rows);
  ASSERT_TRUE(apply_division_mates(tracker, *rows));
  EXPECT_EQ(tracker.tracked_players.size(), 1U);  // account 10's row in its own division is not tracked
  EXPECT_EQ(tracker.tracked_players.at(30).division_encounters.arena_ids, std::vector<ArenaId>{102});
  // The mark is a pair of account and arena, so a single new encounter can be saved without
  // rewriting everything.
  EXPECT_TRUE(tracker.changes.arenas.contains({30, 102}));
  // The same rows again add nothing.
  EXPECT_FALSE(apply_division_mates(tracker, *rows));
  // Rows that carry an error are refused just like rows that bring nothing new.
  EXPECT_FALSE(apply_division_mates(tracker, DivisionMateRows{{}, std::string("gone")}));
}

// The recorders of the four battles are 10, 10, 10 and 11, which gives the set {10, 11}. The
// revision rises only when that set changes, so applying the same rows twice leaves it at 1.
TEST_F(TrackerRefresh, TheOwnAccountsReadAddsTheRecordersAndAFailedReadAddsNone) {
  PlayerTracker tracker;
  tracker.tracked_players[11].db_id = 11;  // tracked from account 10's recording of another battle
  auto job = read_own_accounts(*runtime, pool);
  job.wait();
  const auto rows = job.take();
  ASSERT_TRUE(rows);
  EXPECT_FALSE(rows->error);
  apply_own_accounts(tracker, *rows);
  EXPECT_EQ(tracker.own_accounts, (std::unordered_set<AccountId>{10, 11}));
  EXPECT_EQ(tracker.revision, 1U);
  apply_own_accounts(tracker, *rows);
  EXPECT_EQ(tracker.revision, 1U) << "nothing new";

  pool.close();
  auto failed = read_own_accounts(*runtime, pool);
  failed.wait();
  const auto none = failed.take();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->error);
  PlayerTracker fresh;
  apply_own_accounts(fresh, *none);
  EXPECT_TRUE(fresh.own_accounts.empty());
}

}  // namespace
