/*
 * Checks how a player tracker kept as one JSON text in the settings table is folded into database
 * tables and into the tracker in memory. A fixture opens a migrated database in a temporary
 * folder, and the tests put a blob in the settings, run the import, then compare log lines, table
 * rows and the tracker. A fold that succeeds removes the blob, while one that fails keeps it and
 * leaves no player rows of its own behind.
 */
#include "quillhaven/db/blob_import.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_config/db/database.hpp"
#include "state_support.hpp"

#include <gtest/gtest.h>

namespace quillhaven::db {
namespace {

namespace pt = quillhaven_viewmodel::player_tracker;
using testing::query_text;

class BlobImport : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = quillhaven_config::db::open_database_and_migrate(temp_.path() / "quillhaven.db");
    ASSERT_TRUE(opened.has_value());
    pool_ = *opened;
  }
  // The assertion leaves only this helper when a script fails; the calling test runs on, already
  // marked as failed.
  void exec(std::string_view sql) {
    auto done = pool_->with_connection([&](quillhaven_config::db::Connection& c) { return c.execute_script(sql); });
    ASSERT_TRUE(done.has_value()) << done.error().to_string();
  }
  // Stores `blob` the way earlier versions did: as a JSON string holding the tracker's JSON text.
  void store_blob(std::string_view blob) {
    auto st = pool_->with_connection([&](quillhaven_config::db::Connection& c) {
      return quillhaven_config::db::set_setting(c, "player_tracker_data", std::string(blob));
    });
    ASSERT_TRUE(st.has_value());
  }

  // Declared before the pool because members are destroyed in reverse order: the pool lets go of
  // the database before its folder is removed.
  krev_core::TempDir temp_{"qh-blob"};
  std::optional<DbPool> pool_;
  std::shared_ptr<pt::SharedPlayerTracker> tracker_ = pt::new_player_tracker();
  qh_test::LogCapture log_{{"quillhaven::db::load"}};
};

TEST_F(BlobImport, NoBlobLeavesEverythingAsItWas) {
  import_player_tracker_blob(*pool_, *tracker_);
  EXPECT_TRUE(log_.messages().empty());
  std::shared_lock lock(tracker_->lock);
  EXPECT_EQ(tracker_->value.revision, 0u);
}

TEST_F(BlobImport, FoldsOnceAndMergesIntoTheRunningTracker) {
  // Account 1001 is also in the blob, so its row must be overwritten; account 5 is only in the
  // table and must survive the import.
  exec(
      "INSERT INTO tracked_player VALUES (1001, 'Old', 1, 'OLD', 'old notes');"
      "INSERT INTO tracked_player VALUES (5, 'Kept', 0, '', 'mine');");
  store_blob(R"({"tracked_players":{"1001":{"last_name":"Nemo","db_id":1001,"names":["N"],"clan_id":7,"clan":"NAUT",)"
             R"("timestamps":["2024-01-01T14:00:00.5+02:00","2023-12-31T23:00:00Z"],"arena_ids":[3,1],"notes":"blob",)"
             R"("division_encounters":{"arena_ids":[3]}}},"win_rate_mode":"Ship","unknown":1})");
  {
    // The lock ends with this block, so the import below runs without the test holding it. Arena
    // 99 exists only in memory at this point.
    std::unique_lock lock(tracker_->lock);
    tracker_->value.record_encounter(1001, "Nemo", 7, "NAUT", 99, krev_core::Instant{1'800'000'000, 0}, false);
  }
  const auto revision = tracker_->value.revision;
  import_player_tracker_blob(*pool_, *tracker_);

  // The counts cover what the blob holds, so arena 99 from the running tracker is not among them.
  EXPECT_EQ(log_.messages().at(0), "imported 1 tracked players (2 arenas, 2 timestamps) out of the old blob");
  EXPECT_EQ(query_text(*pool_, "SELECT count(*) FROM settings WHERE key = 'player_tracker_data'"), "0");
  EXPECT_EQ(query_text(*pool_, "SELECT value FROM settings WHERE key = 'player_tracker.win_rate_mode'"), "\"Ship\"");
  EXPECT_EQ(query_text(*pool_, "SELECT value FROM settings WHERE key = 'player_tracker.current_match_view_mode'"),
            "\"Detailed\"")
      << "a key the blob lacks is written with its default";
  EXPECT_EQ(query_text(*pool_, "SELECT value FROM settings WHERE key = 'player_tracker.show_division_mates'"), "false");
  EXPECT_EQ(query_text(*pool_, "SELECT notes FROM tracked_player WHERE account_id = 1001"), "blob");
  EXPECT_EQ(query_text(*pool_, "SELECT notes FROM tracked_player WHERE account_id = 5"), "mine");
  // Offsets and fractions read; the table keeps whole seconds.
  EXPECT_EQ(
      query_text(*pool_, "SELECT group_concat(seen_at) FROM (SELECT seen_at FROM tracked_player_timestamp ORDER BY 1)"),
      "1704063600,1704110400");

  std::shared_lock lock(tracker_->lock);
  const auto& t = tracker_->value;
  // However much the import merges, it raises the revision by exactly one.
  EXPECT_EQ(t.revision, revision + 1);
  EXPECT_EQ(t.win_rate_mode, pt::WinRateMode::Ship);
  // Account 5 was never put into the running tracker, so finding it here shows that table rows are
  // brought into memory too.
  ASSERT_TRUE(t.tracked_players.contains(5));
  const auto& nemo = t.tracked_players.at(1001);
  EXPECT_EQ(nemo.notes, "blob");
  // The blob's 3 and 1 join the live 99, in ascending order.
  EXPECT_EQ(nemo.arena_ids, (std::vector<std::int64_t>{1, 3, 99}));
  EXPECT_EQ(nemo.division_encounters.arena_ids, (std::vector<std::int64_t>{3}));
}

TEST_F(BlobImport, UnreadableBlobIsReportedAndKept) {
  // The three values fail at different depths: a JSON object where a string is expected, a string
  // of blanks, and a string whose player has nothing but a db_id.
  for (const char* stored :
       {R"({"tracked_players":{}})", R"("   ")", R"("{\"tracked_players\":{\"1\":{\"db_id\":1}}}")"}) {
    log_.clear();
    // Written with plain SQL because store_blob can only store a JSON string. REPLACE is needed
    // since the row from the round before is still there.
    exec(std::string("INSERT OR REPLACE INTO settings (key, value) VALUES ('player_tracker_data', '") + stored + "')");
    import_player_tracker_blob(*pool_, *tracker_);
    EXPECT_EQ(
        log_.messages(),
        std::vector<std::string>{"Failed to import the stored player tracker: the stored tracker could not be read"})
        << stored;
    EXPECT_EQ(query_text(*pool_, "SELECT count(*) FROM settings WHERE key = 'player_tracker_data'"), "1");
  }
}

TEST_F(BlobImport, FailedFoldRollsBackTheRowsAndKeepsTheBlob) {
  // A trigger stands in for a table that loses rows: the fold's check refuses to commit.
  exec("CREATE TRIGGER shrink AFTER INSERT ON tracked_player_arena BEGIN DELETE FROM tracked_player_arena; END;");
  store_blob(R"({"tracked_players":{"1":{"last_name":"A","db_id":1,"names":[],"clan_id":0,"clan":"",)"
             R"("timestamps":[],"arena_ids":[4]}}})");
  import_player_tracker_blob(*pool_, *tracker_);
  ASSERT_EQ(log_.messages().size(), 1u);
  EXPECT_TRUE(log_.messages()[0].starts_with("Failed to import the stored player tracker: the tables hold fewer rows"));
  // The trigger only empties the arena table, so a player row found here would mean that part of
  // the fold was committed.
  EXPECT_EQ(query_text(*pool_, "SELECT count(*) FROM tracked_player"), "0");
  EXPECT_EQ(query_text(*pool_, "SELECT count(*) FROM settings WHERE key = 'player_tracker_data'"), "1");
}

}  // namespace
}  // namespace quillhaven::db
