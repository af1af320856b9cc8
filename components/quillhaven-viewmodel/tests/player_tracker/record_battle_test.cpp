#include "quillhaven_viewmodel/player_tracker/record_battle.hpp"
#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven_viewmodel::player_tracker;

// Self (account 1, division 5), a division mate (2), a solo ally (3), an enemy (4) and a bot (9).
RecordedBattle battle(ArenaId arena, std::int64_t seconds) {
  RecordedBattle b;
  b.arena = arena;
  b.time = Instant{seconds, 0};
  b.vehicles = {{"Me", 0}, {"Mate", 1}, {"Ally", 1}, {"Foe", 2}, {"Bot", 2}};
  b.roster = {{"Me", "", 0, 1, 5, false},
              {"Mate", "AB", 7, 2, 5, false},
              {"Ally", "", 0, 3, std::nullopt, false},
              {"Foe", "ZZ", 8, 4, 6, false},
              {"Bot", "", 0, 9, 0, true}};
  return b;
}

TEST(RecordBattle, TracksOtherHumansAndMarksDivisionMates) {
  PlayerTracker t;
  t.record_battle(battle(100, 1000));
  EXPECT_EQ(t.tracked_players.size(), 3U);  // not the recording player, not the bot
  EXPECT_FALSE(t.tracked_players.contains(1));
  EXPECT_FALSE(t.tracked_players.contains(9));
  const TrackedPlayer& mate = t.tracked_players.at(2);
  EXPECT_EQ(mate.last_name, "Mate");
  EXPECT_EQ(mate.clan, "AB");
  EXPECT_EQ(mate.clan_id, 7);
  EXPECT_EQ(mate.arena_ids, std::vector<ArenaId>{100});
  EXPECT_EQ(mate.timestamps, (std::vector<Instant>{Instant{1000, 0}}));
  EXPECT_EQ(mate.division_encounters.arena_ids, std::vector<ArenaId>{100});
  EXPECT_TRUE(t.tracked_players.at(3).division_encounters.arena_ids.empty());
  EXPECT_TRUE(t.tracked_players.at(4).division_encounters.arena_ids.empty());
  EXPECT_EQ(t.revision, 1U);
  EXPECT_TRUE(t.changes.arenas.contains({4, 100}));
  EXPECT_TRUE(t.changes.timestamps.contains({4, Instant{1000, 0}}));

  // The same battle again adds nothing and leaves the revision alone.
  t.record_battle(battle(100, 1000));
  EXPECT_EQ(t.revision, 1U);
  EXPECT_EQ(t.tracked_players.at(4).arena_ids.size(), 1U);
}

TEST(RecordBattle, NamesFollowTheNewestBattleOnly) {
  PlayerTracker t;
  t.record_battle(battle(100, 1000));
  RecordedBattle renamed = battle(101, 2000);
  renamed.roster[3].username = "Foe2";
  renamed.vehicles[3].name = "Foe2";
  t.record_battle(renamed);
  EXPECT_EQ(t.tracked_players.at(4).last_name, "Foe2");
  EXPECT_EQ(t.tracked_players.at(4).names, std::set<std::string>{"Foe"});

  // An older battle adds its time and arena but keeps the name and clan.
  RecordedBattle older = battle(99, 500);
  older.roster[3].username = "Ancient";
  older.roster[3].clan = "OLD";
  t.record_battle(older);
  const TrackedPlayer& foe = t.tracked_players.at(4);
  EXPECT_EQ(foe.last_name, "Foe2");
  EXPECT_EQ(foe.clan, "ZZ");
  EXPECT_EQ(foe.names, (std::set<std::string>{"Ancient", "Foe"}));
  EXPECT_EQ(foe.arena_ids, (std::vector<ArenaId>{99, 100, 101}));
  EXPECT_EQ(t.revision, 3U);
}

// The latest battle decides the name, not the earliest: T1, then T3 as "New", then T2 as "Old" leaves "New".
TEST(RecordBattle, ABattleBetweenEarlierOnesKeepsTheLatestName) {
  PlayerTracker t;
  auto named = [](ArenaId arena, std::int64_t seconds, const char* name, const char* clan) {
    RecordedBattle b = battle(arena, seconds);
    b.roster[3].username = name;
    b.roster[3].clan = clan;
    return b;
  };
  t.record_battle(named(1, 1000, "First", "AA"));
  t.record_battle(named(3, 3000, "New", "NN"));
  t.record_battle(named(2, 2000, "Old", "OO"));
  const TrackedPlayer& foe = t.tracked_players.at(4);
  EXPECT_EQ(foe.last_name, "New");
  EXPECT_EQ(foe.clan, "NN");
  EXPECT_EQ(foe.names, (std::set<std::string>{"First", "Old"}));
  EXPECT_EQ(foe.arena_ids, (std::vector<ArenaId>{1, 2, 3}));
  EXPECT_EQ(foe.timestamps, (std::vector<Instant>{{1000, 0}, {2000, 0}, {3000, 0}}));
}

TEST(RecordBattle, WithoutAKnownRecorderOrDivisionNobodyIsAMateAndNoTimeRecordsNothing) {
  PlayerTracker t;
  RecordedBattle unknown = battle(100, 1000);
  unknown.vehicles[0].relation = 1;  // nobody matches a relation-0 vehicle
  t.record_battle(unknown);
  EXPECT_TRUE(t.tracked_players.contains(1));  // not skipped as the recorder either
  EXPECT_TRUE(t.tracked_players.at(2).division_encounters.arena_ids.empty());

  PlayerTracker solo;
  RecordedBattle no_division = battle(100, 1000);
  no_division.roster[0].prebattle_id = 0;
  no_division.roster[2].prebattle_id = 0;
  solo.record_battle(no_division);
  EXPECT_TRUE(solo.tracked_players.at(3).division_encounters.arena_ids.empty());

  PlayerTracker untimed;
  RecordedBattle no_time = battle(100, 1000);
  no_time.time.reset();
  untimed.record_battle(no_time);
  EXPECT_TRUE(untimed.tracked_players.empty());
  EXPECT_EQ(untimed.revision, 0U);
}

TEST(RecordBattle, AMateMetAgainInAKnownBattleGetsOnlyTheDivisionEncounter) {
  PlayerTracker t;
  RecordedBattle first = battle(100, 1000);
  first.roster[0].prebattle_id = 0;  // recorded from another view without the division
  t.record_battle(first);
  t.changes = {};
  t.record_battle(battle(100, 1000));
  const TrackedPlayer& mate = t.tracked_players.at(2);
  EXPECT_EQ(mate.arena_ids.size(), 1U);
  EXPECT_EQ(mate.division_encounters.arena_ids, std::vector<ArenaId>{100});
  EXPECT_TRUE(t.changes.player_details.contains(2));
  EXPECT_FALSE(t.changes.player_details.contains(4));
  EXPECT_EQ(t.revision, 2U);
}

}  // namespace
