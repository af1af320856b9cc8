#include "quillhaven_viewmodel/player_tracker/store.hpp"

#include "../../../quillhaven-config/tests/support/test_db.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven_viewmodel::player_tracker;
namespace db = quillhaven_config::db;
using qh_test::sqlite3_shell;

struct Db : qh_test::TestDb {
  std::shared_ptr<SharedPlayerTracker> tracker = new_player_tracker();

  Db() { forget_last_written_tracker_settings(); }
  std::string keys() {
    return sql("SELECT key || '=' || value FROM settings WHERE key LIKE 'player_tracker.%' ORDER BY key;");
  }
  template <class F>
  void change(F f) {
    std::unique_lock lock(tracker->lock);
    f(tracker->value);
  }
};

const std::string DEFAULT_KEYS =
    "player_tracker.clan_sort_order={\"Matches\":\"Desc\"}\n"
    "player_tracker.current_match_view_mode=\"Detailed\"\n"
    "player_tracker.player_filter=\"\"\n"
    "player_tracker.show_division_mates=false\n"
    "player_tracker.sort_order={\"TimesEncounteredInTimeRange\":\"Desc\"}\n"
    "player_tracker.win_rate_mode=\"Overall\"\n";

TEST(TrackerSave, ClearedPlayersAndNotesStayGoneAfterAReload) {
  Db db;
  db.change([](PlayerTracker& t) {
    t.record_encounter(1, "a", 0, "SEA", 10, {100, 0}, false);
    t.record_encounter(2, "b", 0, "", 11, {200, 0}, true);
    t.set_notes(1, "careful");
    t.player_filter = "a";
  });
  ASSERT_TRUE(save_player_tracker(db.pool, *db.tracker));
  const std::uint64_t revision = db.tracker->value.revision;
  db.change([](PlayerTracker& t) { t.clear_tracked_players(); });
  EXPECT_TRUE(db.tracker->value.tracked_players.empty());
  EXPECT_GT(db.tracker->value.revision, revision);
  ASSERT_TRUE(save_player_tracker(db.pool, *db.tracker));

  auto fresh = new_player_tracker();
  load_player_tracker(db.pool, *fresh);
  EXPECT_TRUE(fresh->value.tracked_players.empty());
  EXPECT_EQ(db.sql("SELECT count(*) FROM tracked_player;"), "0\n");
  // The view settings are not part of the clearing.
  EXPECT_EQ(fresh->value.player_filter, "a");
}

TEST(TrackerSave, WritesChangesOnceAndKeysOnlyWhenTheyChanged) {
  Db db;
  db.change([](PlayerTracker& t) {
    t.record_encounter(1, "a", 0, "", 10, {100, 0}, false);
    t.record_encounter(2, "b", 0, "", 10, {100, 0}, true);
  });
  qh_test::LogCapture logs({"quillhaven::db::migrate_ron"});
  ASSERT_TRUE(save_player_tracker(db.pool, *db.tracker));
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"  saved the player tracker's changes"});
  EXPECT_EQ(db.keys(), DEFAULT_KEYS);
  EXPECT_EQ(db.sql("SELECT count(*) FROM tracked_player_arena WHERE in_division = 1;"), "1\n");
  EXPECT_FALSE(db.tracker->value.changes.pending());

  db.statements.clear();
  ASSERT_TRUE(save_player_tracker(db.pool, *db.tracker));
  EXPECT_TRUE(db.statements.empty());  // an idle tracker costs nothing

  db.change([](PlayerTracker& t) {
    t.player_filter = "a\"b";
    t.sort_order = {SortedBy::Field::Name, SortOrder::Asc};
  });
  ASSERT_TRUE(save_player_tracker(db.pool, *db.tracker));
  EXPECT_EQ(db.statements.size(), 6u);  // no transaction, all six keys
  EXPECT_NE(db.keys().find("player_tracker.player_filter=\"a\\\"b\"\n"), std::string::npos);
  EXPECT_NE(db.keys().find("player_tracker.sort_order={\"Name\":\"Asc\"}\n"), std::string::npos);
}

TEST(TrackerSave, ChangesOfPlayersNoLongerTrackedNeedNoTransaction) {
  Db db;
  ASSERT_TRUE(save_player_tracker(db.pool, *db.tracker));
  db.change([](PlayerTracker& t) {
    t.changes.mark_details(5);
    t.changes.mark_arena(5, 1);
  });
  db.statements.clear();
  qh_test::LogCapture logs({"quillhaven::db::migrate_ron"});
  ASSERT_TRUE(save_player_tracker(db.pool, *db.tracker));
  EXPECT_TRUE(db.statements.empty());
  EXPECT_FALSE(db.tracker->value.changes.pending());
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"  saved the player tracker's changes"});

  // A full rewrite of an empty tracker empties the tables in one transaction.
  db.sql("INSERT INTO tracked_player VALUES (9, 'gone', 0, '', '');");
  db.change([](PlayerTracker& t) { t.changes.request_full_rewrite(); });
  db.statements.clear();
  ASSERT_TRUE(save_player_tracker(db.pool, *db.tracker));
  EXPECT_EQ(db.statements.front(), "BEGIN IMMEDIATE");
  EXPECT_EQ(db.statements.back(), "COMMIT");
  EXPECT_EQ(db.sql("SELECT count(*) FROM tracked_player;"), "0\n");
}

TEST(TrackerSave, FailuresLeaveTheTablesAndPendingChangesForTheNextSave) {
  Db db;
  ASSERT_TRUE(save_player_tracker(db.pool, *db.tracker));
  db.sql(
      "CREATE TRIGGER fail_arena BEFORE INSERT ON tracked_player_arena BEGIN SELECT RAISE(ABORT, 'injected'); END;"
      "CREATE TRIGGER fail_key BEFORE UPDATE ON settings WHEN NEW.key = 'player_tracker.clan_sort_order' "
      "BEGIN SELECT RAISE(ABORT, 'key injected'); END;");
  db.change([](PlayerTracker& t) {
    t.record_encounter(1, "a", 0, "", 10, {100, 0}, false);
    t.win_rate_mode = WinRateMode::Ship;
  });
  auto r = save_player_tracker(db.pool, *db.tracker);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "injected");
  EXPECT_EQ(db.sql("SELECT count(*) FROM tracked_player;"), "0\n");
  EXPECT_EQ(db.keys(), DEFAULT_KEYS);
  EXPECT_TRUE(db.tracker->value.changes.pending());

  db.sql("DROP TRIGGER fail_arena;");
  auto keys_failed = save_player_tracker(db.pool, *db.tracker);
  ASSERT_FALSE(keys_failed);
  EXPECT_EQ(keys_failed.error().to_string(), "key injected");
  EXPECT_EQ(db.sql("SELECT count(*) FROM tracked_player_arena;"), "1\n");
  EXPECT_NE(db.keys().find("win_rate_mode=\"Ship\""), std::string::npos);

  db.sql("DROP TRIGGER fail_key;");
  db.statements.clear();
  ASSERT_TRUE(save_player_tracker(db.pool, *db.tracker));
  EXPECT_EQ(db.statements.size(), 6u);  // all six again after a failed key
}

TEST(TrackerLoad, RestoresPlayersAndViewSettings) {
  Db db;
  db.change([](PlayerTracker& t) {
    t.record_encounter(1, "old", 4, "C", 10, {100, 0}, true);
    t.record_encounter(1, "new", 4, "C", 11, {101, 0}, false);
    t.set_notes(1, "watch");
    t.current_match_view_mode = CurrentMatchViewMode::Compact;
    t.clan_sort_order = {ClanSortedBy::Field::LastSeen, SortOrder::Asc};
  });
  ASSERT_TRUE(save_player_tracker(db.pool, *db.tracker));
  ASSERT_TRUE(db::upsert_setting(db.pool, "player_tracker.filter_time_period", "\"AllTime\""));

  auto fresh = new_player_tracker();
  qh_test::LogCapture logs({"quillhaven::db::load"});
  load_player_tracker(db.pool, *fresh);
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"  loaded 1 tracked players"});
  EXPECT_EQ(fresh->value.tracked_players, db.tracker->value.tracked_players);
  EXPECT_EQ(fresh->value.current_match_view_mode, CurrentMatchViewMode::Compact);
  EXPECT_EQ(fresh->value.clan_sort_order, (ClanSortedBy{ClanSortedBy::Field::LastSeen, SortOrder::Asc}));
  EXPECT_EQ(fresh->value.filter_time_period, TimePeriod::AllTime);
}

// Clearing is for good: the stored players and their notes do not come back at the next start.
TEST(TrackerLoad, ClearedPlayersStayGoneAfterASaveAndAReload) {
  Db db;
  db.change([](PlayerTracker& t) {
    t.record_encounter(1, "one", 0, "C", 10, {100, 0}, true);
    t.record_encounter(2, "two", 0, "", 10, {100, 0}, false);
    t.set_notes(1, "watch");
  });
  ASSERT_TRUE(save_player_tracker(db.pool, *db.tracker));
  db.change([](PlayerTracker& t) {
    const auto before = t.revision;
    t.clear_tracked_players();
    EXPECT_EQ(t.revision, before + 1);
  });
  ASSERT_TRUE(save_player_tracker(db.pool, *db.tracker));
  for (const char* table :
       {"tracked_player", "tracked_player_name", "tracked_player_arena", "tracked_player_timestamp"}) {
    EXPECT_EQ(db.sql(std::string("SELECT count(*) FROM ") + table + ";"), "0\n") << table;
  }
  auto fresh = new_player_tracker();
  load_player_tracker(db.pool, *fresh);
  EXPECT_TRUE(fresh->value.tracked_players.empty());

  // A player met after the clear is saved as usual.
  db.change([](PlayerTracker& t) { t.record_encounter(3, "three", 0, "", 11, {200, 0}, false); });
  ASSERT_TRUE(save_player_tracker(db.pool, *db.tracker));
  load_player_tracker(db.pool, *fresh);
  EXPECT_EQ(fresh->value.tracked_players.size(), 1U);
  EXPECT_TRUE(fresh->value.tracked_players.contains(3));
}

TEST(TrackerLoad, FailuresKeepWhatIsHeldAndNeverLoseTheStoredTracker) {
  Db db;
  db.change([](PlayerTracker& t) { t.record_encounter(1, "a", 0, "", 10, {100, 0}, false); });
  ASSERT_TRUE(save_player_tracker(db.pool, *db.tracker));
  db.sql(
      "INSERT INTO tracked_player_arena VALUES (1, 'abc', 0);"
      "REPLACE INTO settings VALUES ('player_tracker.win_rate_mode', '\"Sheep\"');"
      "REPLACE INTO settings VALUES ('player_tracker.show_division_mates', 'true');");

  auto fresh = new_player_tracker();
  fresh->value.filter_time_period = TimePeriod::LastWeek;
  qh_test::LogCapture logs({"quillhaven::db::load", "quillhaven_config::queries"});
  load_player_tracker(db.pool, *fresh);
  const auto messages = logs.messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0],
            "Failed to read the tracked players: error occurred while decoding column \"arena_id\": mismatched types; "
            "expected INTEGER");
  EXPECT_TRUE(messages[1].starts_with("Failed to deserialize setting 'player_tracker.win_rate_mode': "));
  EXPECT_EQ(messages[2], "  loaded 0 tracked players");
  EXPECT_TRUE(fresh->value.show_division_mates);
  EXPECT_EQ(fresh->value.filter_time_period, TimePeriod::LastWeek);

  // A full rewrite from the half-loaded tracker merges instead of deleting the stored players.
  {
    std::unique_lock lock(fresh->lock);
    fresh->value.record_encounter(2, "b", 0, "", 20, {200, 0}, false);
    fresh->value.changes.request_full_rewrite();
  }
  ASSERT_TRUE(save_player_tracker(db.pool, *fresh));
  EXPECT_EQ(db.sql("SELECT group_concat(account_id) FROM tracked_player;"), "1,2\n");
  EXPECT_EQ(db.sql("SELECT count(*) FROM tracked_player_arena;"), "3\n");
}

}  // namespace
