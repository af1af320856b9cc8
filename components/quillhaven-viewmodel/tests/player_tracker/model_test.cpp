/*
 * Tests the tracker's model between recording an encounter and storing it. Recording or editing
 * changes the tracked players and marks what changed; to_rows turns those marks into rows, and
 * forget_written clears the ones a finished save has covered. from_rows goes the other way and
 * folds stored rows into players. A save works on a copy of the changes, so marks made while it
 * runs must outlive it, and several tests depend on that order.
 */
#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven_viewmodel::player_tracker;
using quillhaven_config::tracker::PlayerMergeMode;

TEST(TrackerChanges, ChangesMadeDuringASaveStayPending) {
  PlayerTracker t;
  t.record_encounter(1, "a", 0, "", 10, {100, 0}, false);
  t.record_encounter(2, "b", 0, "", 10, {100, 0}, true);
  t.set_notes(1, "first");
  // The copy stands for what a save is writing; everything marked after this point must still be
  // pending when the save ends.
  const TrackerChanges copy = t.changes;

  // While the save writes: notes of 1 edited again, a new battle for 2.
  t.set_notes(1, "second");
  t.record_encounter(2, "b", 0, "", 11, {200, 0}, false);
  t.changes.forget_written(copy);
  // Both the copy and the live changes hold a notes mark for player 1, but it was set again after
  // the copy, so matching by key alone would lose the second edit.
  EXPECT_EQ(t.changes.player_notes.size(), 1u);
  // Player 1's details were not touched again and are dropped; player 2's were marked anew by the
  // battle in arena 11.
  EXPECT_TRUE(t.changes.player_details.contains(2) && !t.changes.player_details.contains(1));
  EXPECT_EQ(t.changes.arenas.size(), 1u);
  EXPECT_TRUE(t.changes.arenas.contains({2, 11}));

  // A full rewrite asked for during an incremental save: nothing is handed back.
  const TrackerChanges second = t.changes;
  t.changes.request_full_rewrite();
  // The finished save was only incremental, so it must neither cancel the requested rewrite nor
  // remove the arena mark.
  t.changes.forget_written(second);
  EXPECT_TRUE(t.changes.rewrite_all);
  EXPECT_EQ(t.changes.arenas.size(), 1u);

  // A full rewrite's save takes everything recorded up to its copy, and nothing after.
  const TrackerChanges full = t.changes;
  t.record_encounter(3, "c", 0, "", 12, {300, 0}, false);
  t.changes.forget_written(full);
  EXPECT_FALSE(t.changes.rewrite_all);
  EXPECT_EQ(t.changes.arenas.size(), 1u);
  EXPECT_TRUE(t.changes.arenas.contains({3, 12}));
}

TEST(TrackerRows, PendingChangesBecomeRowsWithTheirMergeModes) {
  PlayerTracker t;
  t.record_encounter(1, "a", 0, "", 10, {100, 0}, true);
  t.record_encounter(2, "b", 0, "", 10, {100, 0}, false);
  t.record_encounter(2, "b2", 5, "C", 11, {101, 0}, false);
  // Clears the marks but keeps the players, so that only the marks set below lead to rows.
  t.changes = {};
  t.set_notes(1, "n");
  t.changes.mark_arena(2, 11);
  t.changes.mark_arena(2, 99);      // no longer listed: no row
  t.changes.mark_timestamp(7, {});  // not tracked: no row
  t.changes.mark_details(2);
  t.changes.mark_notes(2);

  auto rows = PlayerTracker::to_rows(t.changes, t.tracked_players);
  EXPECT_FALSE(rows.replace);
  ASSERT_EQ(rows.players.size(), 2u);
  EXPECT_EQ(rows.players[0].merge, PlayerMergeMode::Notes);
  // Player 2 has both details and notes marked, which gives Full; notes alone give Notes for
  // player 1.
  EXPECT_EQ(rows.players[1].merge, PlayerMergeMode::Full);
  // Only the former name is listed: "b" became an alias when the encounter in arena 11 brought the
  // name "b2".
  EXPECT_EQ(rows.players[1].names, std::vector<std::string>{"b"});
  EXPECT_EQ(rows.arenas, (std::vector<quillhaven_config::tracker::TrackedArenaRow>{{2, 11, false}}));
  EXPECT_TRUE(rows.timestamps.empty());

  t.changes.request_full_rewrite();
  auto full = PlayerTracker::to_rows(t.changes, t.tracked_players);
  EXPECT_TRUE(full.replace);
  EXPECT_EQ(full.players.size(), 2u);
  // A full rewrite ignores the single marks and takes every listed encounter: arena 10 for player
  // 1, arenas 10 and 11 for player 2.
  EXPECT_EQ(full.arenas.size(), 3u);
  EXPECT_EQ(std::count_if(full.arenas.begin(), full.arenas.end(), [](auto& a) { return a.in_division; }), 1);
  // An import also converts all players, but without asking for the stored rows to be replaced.
  EXPECT_FALSE(PlayerTracker::import_rows(t.tracked_players).replace);
}

TEST(TrackerRows, StoredRowsFoldIntoSortedPlayers) {
  StoredTrackerRows rows;
  rows.players = {{1, "a", 3, "C", "n"}};
  rows.names = {{1, "a"}, {1, "old"}, {1, "old"}, {9, "orphan"}};
  // Arena 10 comes twice with different division flags: it must be listed once and still count as
  // a division encounter.
  rows.arenas = {{1, 30, false}, {1, 10, true}, {1, -20, false}, {1, 10, false}, {9, 1, false}, {9, 2, false}};
  rows.timestamps = {{1, {50, 0}, true}, {1, {40, 0}, false}};
  qh_test::LogCapture logs({"quillhaven_viewmodel::player_tracker::store"});
  auto players = PlayerTracker::from_rows(rows);
  // Account 9 has one name and two arenas but no player row; the three are reported in a single
  // message.
  EXPECT_EQ(logs.messages(),
            std::vector<std::string>{"3 tracked encounter or alias rows belong to no player row and were left out"});
  ASSERT_EQ(players.size(), 1u);
  const auto& p = players.at(1);
  EXPECT_EQ(p.names, (std::set<std::string>{"a", "old"}));
  EXPECT_EQ(p.arena_ids, (std::vector<ArenaId>{-20, 10, 30}));
  EXPECT_EQ(p.division_encounters.arena_ids, std::vector<ArenaId>{10});
  EXPECT_EQ(p.timestamps, (std::vector<Instant>{{40, 0}, {50, 0}}));
  EXPECT_EQ(p.division_encounters.timestamps, (std::vector<Instant>{{50, 0}}));
}

TEST(TrackedPlayers, DivisionEncountersAndRevision) {
  DivisionEncounters d{{7}, {{70, 0}}};
  // The result tells whether anything was added: a known pair gives false, while a new time in a
  // known arena gives true without listing the arena again.
  EXPECT_FALSE(d.record_encounter(7, {70, 0}));
  EXPECT_TRUE(d.record_encounter(7, {71, 0}));
  EXPECT_EQ(d.arena_ids, std::vector<ArenaId>{7});
  EXPECT_EQ(d.timestamps, (std::vector<Instant>{{70, 0}, {71, 0}}));

  PlayerTracker t;
  t.record_encounter(1, "a", 0, "", 10, {100, 0}, false);
  EXPECT_EQ(t.revision, 1u);
  t.record_encounter(1, "a", 0, "", 10, {100, 0}, false);
  // Repeating a known encounter leaves the revision alone, so an unchanged tracker does not look
  // changed.
  EXPECT_EQ(t.revision, 1u);
  t.record_encounter(1, "a", 0, "", 10, {100, 0}, true);  // now also a division encounter
  EXPECT_EQ(t.revision, 2u);
  t.revision = UINT64_MAX;
  t.raise_revision();
  // At its maximum the revision stays put; wrapping to 0 would make a newer state look older.
  EXPECT_EQ(t.revision, UINT64_MAX);
}

TEST(TrackedPlayers, AbsorbFoldsAnotherRecord) {
  TrackedPlayer mine;
  mine.db_id = 1;
  mine.last_name = "A";
  mine.clan = "OLD";
  mine.notes = "kept";
  mine.arena_ids = {5};
  mine.timestamps = {{50, 0}};

  TrackedPlayer other;
  other.db_id = 99;
  other.last_name = "B";
  other.clan = "NEW";
  other.clan_id = 4;
  other.names = {"C"};
  other.notes = "dropped";
  other.arena_ids = {3, 5};
  other.timestamps = {{30, 0}};
  // 8 is no encounter of its own, so it is not taken.
  other.division_encounters = {{3, 8}, {{30, 0}}};

  TrackedPlayer merged = mine;
  merged.absorb(other);
  // The absorbed record supplies the current name and clan, and the replaced name "A" becomes an
  // alias next to "C". Account and notes stay those of the receiver.
  EXPECT_EQ(merged.last_name, "B");
  EXPECT_EQ(merged.clan, "NEW");
  EXPECT_EQ(merged.clan_id, 4);
  EXPECT_EQ(merged.names, (std::set<std::string>{"A", "C"}));
  EXPECT_EQ(merged.notes, "kept");
  EXPECT_EQ(merged.db_id, 1);
  EXPECT_EQ(merged.arena_ids, (std::vector<ArenaId>{3, 5}));
  EXPECT_EQ(merged.division_encounters.arena_ids, std::vector<ArenaId>{3});
  EXPECT_EQ(merged.timestamps, (std::vector<Instant>{{30, 0}, {50, 0}}));
  EXPECT_EQ(merged.division_encounters.timestamps, (std::vector<Instant>{{30, 0}}));

  TrackedPlayer nameless;
  nameless.clan = "OTHER";
  merged = mine;
  merged.absorb(nameless);
  // A record without a name does not overwrite the clan either.
  EXPECT_EQ(merged.clan, "OLD");
  TrackedPlayer same_name;
  same_name.last_name = "A";
  merged = mine;
  merged.absorb(same_name);
  // When both names are equal, the current name is not added as its own alias.
  EXPECT_TRUE(merged.names.empty());
}

TEST(TrackerRows, EncountersAloneInsertOnlyTheirPlayer) {
  PlayerTracker t;
  t.record_encounter(3, "c", 0, "", 7, {70, 0}, false);
  t.record_encounter(4, "d", 0, "", 8, {80, 0}, false);
  t.changes = {};
  t.changes.mark_arena(3, 9);  // not in its lists: neither an arena row nor a player row
  t.changes.mark_arena(4, 8);
  auto rows = PlayerTracker::to_rows(t.changes, t.tracked_players);
  ASSERT_EQ(rows.players.size(), 1u);
  EXPECT_EQ(rows.players[0].row.account_id, 4);
  // An encounter row needs its player to exist, so a player row goes along even though none of the
  // player's own fields are marked; Keep sets it apart from Notes and Full.
  EXPECT_EQ(rows.players[0].merge, PlayerMergeMode::Keep);
  EXPECT_EQ(rows.arenas, (std::vector<quillhaven_config::tracker::TrackedArenaRow>{{4, 8, false}}));

  TrackerChanges full;
  full.request_full_rewrite();
  auto empty = PlayerTracker::to_rows(full, {});
  // With no players there are no rows, and the replace flag alone distinguishes an emptied tracker
  // from a save with nothing to write.
  EXPECT_TRUE(empty.replace);
  EXPECT_TRUE(empty.players.empty() && empty.arenas.empty() && empty.timestamps.empty());
}

}  // namespace
