// The save task on a disk that fills up for real: a small filesystem of its own, filled to its last block
// while the program runs, the database read back with the sqlite3 shell.
#include "state_support.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_files/small_filesystem.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_run/output.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

namespace quillhaven::db {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    disk_ = qh_test::SmallFilesystem::mount(temp_.path(), 32U << 20, why_not);
    if (!disk_) GTEST_SKIP() << why_not;
    auto opened = quillhaven_config::db::open_database_and_migrate(database());
    ASSERT_TRUE(opened.has_value()) << opened.error().to_string();
    pool_ = *opened;
    pool_->set_statement_hook([this](std::string_view sql) {
      if (sql == "BEGIN IMMEDIATE") ++saves_;
    });
    context_ = testing::context_for(*state_);
    add_games(2);
  }
  fs::path database() const { return disk_->root() / "quillhaven.db"; }
  fs::path reserve() const { return save_reserve_path(database()); }

  // Games long enough that a few thousand need more room than the database and its log have to spare.
  void add_games(int count) {
    auto write = state_->records->write();
    auto& games = state_->records->value().session_stats.games;
    for (int i = 0; i < count; ++i) {
      state::tabs::stats::PerGameStat game;
      game.ship_name = "Ship " + std::to_string(games.size()) + std::string(120, 'n');
      game.game_time = "01.02.2025 10:" + std::to_string(games.size());
      game.player_id = 7;
      game.damage = games.size();
      games.push_back(std::move(game));
    }
  }
  std::size_t games() const {
    auto read = state_->records->read();
    return state_->records->value().session_stats.games.size();
  }
  // Read by the sqlite3 shell, given the statement as an argument: the full disk has no room for a script.
  std::string shell(const std::string& sql) const {
    return qh_test::program_output({"/usr/bin/sqlite3", database().string(), sql}).value_or("<sqlite3 failed>");
  }
  // Waits, on the real clock and for a bounded time.
  template <class F>
  static bool eventually(F&& done) {
    for (const auto limit = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < limit;) {
      if (done()) return true;
      std::this_thread::yield();
    }
    return done();
  }
  std::optional<state::task::SaveFailure> failure() const { return state_->save_status->failure(); }
  static int count(const std::vector<std::string>& messages, std::string_view part) {
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [&](const std::string& m) { return m.find(part) != std::string::npos; }));
  }
  state::task::SaveTask start() { return start_save_task(*pool_, context_, nullptr, {100ms, 10ms, 5ms, {}}); }

  krev_core::TempDir temp_{"qh-full-disk"};
  std::unique_ptr<qh_test::SmallFilesystem> disk_;
  std::optional<DbPool> pool_;
  std::unique_ptr<state::tab_state::TabState> state_ = testing::new_state();
  std::shared_ptr<StateContext> context_;
  std::atomic<int> saves_{0};
};

TEST_F(FullDisk, AFailedSaveIsSaidUntilOneIsWrittenAndWhatItHeldIsWrittenThen) {
  qh_test::LogCapture log({"quillhaven::db::save", "quillhaven::app"});
  context_->save_reserve_bytes = 0;
  auto save = start();
  ASSERT_TRUE(eventually([&] { return shell("SELECT count(*) FROM session_stats") == "2\n"; }));
  ASSERT_GT(disk_->fill(), 0U) << disk_->kind();
  add_games(3000);

  ASSERT_TRUE(eventually([&] { return failure().has_value(); })) << "the save fits on the full " << disk_->kind();
  EXPECT_TRUE(failure()->disk_full) << failure()->reason;
  EXPECT_EQ(failure()->reason, "database or disk is full");
  const int failed_at = saves_.load();
  ASSERT_TRUE(eventually([&] { return saves_.load() >= failed_at + 5; }));
  EXPECT_TRUE(failure().has_value()) << "said until a save is written";
  EXPECT_EQ(count(log.messages(), "failed: database or disk is full"), 1) << "one line, not one per save";
  EXPECT_EQ(shell("SELECT count(*) FROM session_stats"), "2\n") << "the stored state stays whole";

  disk_->empty();
  ASSERT_TRUE(eventually([&] { return !failure().has_value(); }));
  EXPECT_EQ(count(log.messages(), "Saved again after failed saves"), 1);
  EXPECT_EQ(shell("SELECT count(*) FROM session_stats"), std::to_string(games()) + "\n");
  app::frame::run_exit_save(save);
  EXPECT_EQ(count(log.messages(), "Final save completed"), 1);
}

TEST_F(FullDisk, TheFinalSaveTakesTheRoomKeptForItAndTheNextStartHasEveryGame) {
  qh_test::LogCapture log({"quillhaven::db::save", "quillhaven::app"});
  context_->save_reserve_bytes = 4U << 20;
  auto save = start();
  ASSERT_TRUE(eventually([&] { return shell("SELECT count(*) FROM session_stats") == "2\n"; }));
  std::error_code ec;
  EXPECT_EQ(fs::file_size(reserve(), ec), 4U << 20);
  ASSERT_GT(disk_->fill(), 0U);
  add_games(3000);
  ASSERT_TRUE(eventually([&] { return failure().has_value(); }));

  app::frame::run_exit_save(save);
  const auto messages = log.messages();
  EXPECT_EQ(count(messages, "Final save failed"), 0);
  EXPECT_EQ(count(messages, "writing it in the room kept for it"), 1);
  EXPECT_EQ(count(messages, "Final save completed"), 1);
  EXPECT_FALSE(failure().has_value());
  EXPECT_EQ(fs::file_size(reserve(), ec), 0U) << "its room went to the final save";
  pool_.reset();

  // The next start, on the disk that is still full: every game of the run is there.
  EXPECT_EQ(shell("SELECT count(*) FROM session_stats"), "3002\n");
  auto next = testing::new_state();
  auto reopened = quillhaven_config::db::open_database_and_migrate(database());
  ASSERT_TRUE(reopened.has_value()) << reopened.error().to_string();
  ASSERT_TRUE(load_app_state(*reopened, *testing::context_for(*next)).has_value());
  auto read = next->records->read();
  EXPECT_EQ(next->records->value().session_stats.games.size(), 3002U);
}

TEST_F(FullDisk, ASaveWithoutRoomIsNeverCalledCompleted) {
  qh_test::LogCapture log({"quillhaven::db::save", "quillhaven::app"});
  context_->save_reserve_bytes = 0;
  auto save = start();
  ASSERT_TRUE(eventually([&] { return shell("SELECT count(*) FROM session_stats") == "2\n"; }));
  ASSERT_GT(disk_->fill(), 0U);
  add_games(3000);
  ASSERT_TRUE(eventually([&] { return failure().has_value(); }));

  // Nor is the save made for a restart, which fails the same way.
  app::frame::run_save_before_handover(save);
  EXPECT_EQ(count(log.messages(), "Save before the restart not completed: database or disk is full"), 1);
  EXPECT_EQ(count(log.messages(), "Save before the restart completed"), 0);
  app::frame::resume_saving(save);

  app::frame::run_exit_save(save);
  const auto messages = log.messages();
  EXPECT_EQ(count(messages, "Final save failed: database or disk is full"), 1);
  EXPECT_EQ(count(messages, "Final save not completed: database or disk is full"), 1);
  EXPECT_EQ(count(messages, "Final save completed"), 0);
  EXPECT_EQ(messages.back(), "Final save not completed: database or disk is full");
}

// Whatever has the reserve's name and is not a reserve of its own (a link, another file, a folder, a pipe) is
// left as it is, even by a final save that finds the disk full; that save fails and says so.
TEST_F(FullDisk, TheRoomKeptNeverTakesALinkOrAnotherFile) {
  const fs::path data = disk_->root() / "notes.txt";
  const std::string notes(64 << 10, 'w');
  struct Case {
    const char* name;
    std::function<void()> make;
    fs::file_type type;
  };
  const std::vector<Case> cases = {
      {"a link to a file", [&] { fs::create_symlink(data, reserve()); }, fs::file_type::symlink},
      {"a link to nowhere", [&] { fs::create_symlink(disk_->root() / "gone", reserve()); }, fs::file_type::symlink},
      {"a file of its own with data", [&] { fs::copy_file(data, reserve()); }, fs::file_type::regular},
      {"a second name of a file", [&] { fs::create_hard_link(data, reserve()); }, fs::file_type::regular},
      {"a folder", [&] { fs::create_directory(reserve()); }, fs::file_type::directory},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(reserve().c_str(), 0600), 0); }, fs::file_type::fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(data, std::ios::binary) << notes;
    c.make();
    state_->save_status->saved();
    qh_test::LogCapture log({"quillhaven::db::save", "quillhaven::app"});
    context_->save_reserve_bytes = 1U << 20;
    const int saved_before = saves_.load();
    auto save = start();
    // The task's first save comes after it looked at the reserve.
    ASSERT_TRUE(eventually([&] { return saves_.load() > saved_before; }));
    EXPECT_EQ(count(log.messages(), "No room kept for the final save"), 1);
    ASSERT_GT(disk_->fill(), 0U);
    add_games(3000);
    ASSERT_TRUE(eventually([&] { return failure().has_value(); }));
    app::frame::run_exit_save(save);
    EXPECT_EQ(count(log.messages(), "Final save not completed"), 1);

    EXPECT_EQ(fs::symlink_status(reserve()).type(), c.type) << "left as it was";
    std::ifstream in(data, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), notes) << "its data stays whole";
    if (c.type == fs::file_type::regular) {
      EXPECT_EQ(fs::file_size(reserve()), notes.size());
    }
    disk_->empty();
    fs::remove(reserve());
    // The games of this case go, so the next one fills the disk as this one did.
    auto write = state_->records->write();
    state_->records->value().session_stats.games.resize(2);
  }
}

// Where the disk has no room to spare, no room is kept, and the saves go on as they would without it. On a
// disk that cannot be written the database does not open, the run saves nothing and leaves the disk as it was.
TEST_F(FullDisk, NoRoomIsKeptOnASmallOrReadOnlyDisk) {
  {
    qh_test::LogCapture log({"quillhaven::db::save"});
    context_->save_reserve_bytes = 8U << 20;  // with three times as much after it, more than the disk holds
    auto save = start();
    ASSERT_TRUE(eventually([&] { return shell("SELECT count(*) FROM session_stats") == "2\n"; }));
    add_games(1000);
    app::frame::run_exit_save(save);
    EXPECT_FALSE(fs::exists(fs::symlink_status(reserve()))) << "the saves keep the disk's room";
    EXPECT_EQ(count(log.messages(), "No room kept for the final save"), 1);
    EXPECT_FALSE(failure().has_value()) << failure()->reason;
    EXPECT_EQ(shell("SELECT count(*) FROM session_stats"), "1002\n");
  }
  pool_.reset();
  const auto listing = [&] {
    std::vector<std::pair<std::string, std::uintmax_t>> files;
    for (const auto& entry : fs::directory_iterator(disk_->root())) {
      files.emplace_back(entry.path().filename().string(), entry.is_regular_file() ? entry.file_size() : 0);
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  const auto before = listing();
  ASSERT_TRUE(disk_->remount_read_only());
  auto next = testing::new_state();
  state::task::SaveTask save;
  PersistedStateStart options{disk_->root(), database(), testing::test_forms(), {}, nullptr, {}};
  const auto run = start_persisted_state(*next, save, options);
  app::frame::run_exit_save(save);
  EXPECT_TRUE(run.open_error.has_value());
  EXPECT_FALSE(save.task.has_value());
  EXPECT_EQ(listing(), before);
}

}  // namespace
}  // namespace quillhaven::db
