/*
 * Runs the background save task on a clock that moves only when a test advances it, and counts
 * saves by watching the pool for the statement that opens a write transaction. A test sets the
 * timing, starts the task, advances the clock and then waits in real time for the task's own
 * thread to catch up. A save that must not happen is checked after settle(), and one that must
 * happen is awaited with saved(). The task is ended through the exit path, which adds a final save
 * unless saves are held. The last test needs no task: it feeds made-up window geometry to the
 * capture step.
 */
#include "state_support.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quillhaven::db {
namespace {

namespace cfg = quillhaven_config::settings;
using namespace std::chrono_literals;

// The statement hook and the task's clock both hold a pointer to this fixture, so a started task
// has to end before the test body returns. The counters are atomic because the task's thread
// changes them while the test reads them.
class SaveTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = quillhaven_config::db::open_database_and_migrate(temp_.path() / "quillhaven.db");
    ASSERT_TRUE(opened.has_value());
    pool_ = *opened;
    // Set after the database is open, so transactions begun by the migration are not counted. The
    // count rises when a save's transaction begins, so a save that fails later counts too.
    pool_->set_statement_hook([this](std::string_view sql) {
      if (sql == "BEGIN IMMEDIATE") ++saves_;
    });
    context_ = testing::context_for(*state_);
  }
  // The clock goes into timing_ before the task is started with it. A test that wants another
  // period has to change timing_ before calling this.
  state::task::SaveTask start() {
    timing_.clock = [this] {
      ++clock_reads_;
      return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(clock_now_.load()));
    };
    auto save = start_save_task(*pool_, context_, nullptr, timing_);
    settle();  // its first tick is counted from the time it read first
    return save;
  }
  // Any chrono unit converts to nanoseconds here, so 399ms adds 399,000,000. The task notices at
  // its next clock read, which is why a settle() or saved() follows.
  void advance(std::chrono::nanoseconds by) { clock_now_ += by.count(); }
  // Returns once the task has read the clock a few times since the call, so it has seen the current time
  // in at least one whole round of its wait.
  void settle() {
    const int from = clock_reads_.load();
    // The limit uses the real clock, as the test's clock stands still during the wait; a stuck
    // task then fails the test instead of hanging it.
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (clock_reads_.load() < from + 4 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    // A fatal failure here leaves only settle(), not the test that called it.
    ASSERT_GE(clock_reads_.load(), from + 4) << "the save task stopped reading its clock";
  }
  // Waits, on the real clock and for a bounded time, until the task has saved `count` times.
  bool saved(int count) {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (saves_.load() < count && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    // More saves than asked for also pass, so a test that needs an exact number settles and
    // compares saves_ afterwards.
    return saves_.load() >= count;
  }

  // Declared before the pool and therefore destroyed after it, so the database is closed before
  // its directory goes.
  krev_core::TempDir temp_{"qh-save-task"};
  std::optional<DbPool> pool_;
  std::unique_ptr<state::tab_state::TabState> state_ = testing::new_state();
  std::shared_ptr<StateContext> context_;
  std::atomic<int> saves_{0};
  std::atomic<std::int64_t> clock_now_{0};
  std::atomic<int> clock_reads_{0};
  SaveTaskTiming timing_{400ms, 150ms, 1ms, {}};
};

TEST_F(SaveTaskTest, NothingAtStartThenTicksAndAFinalSave) {
  qh_test::LogCapture log({"quillhaven::db::save"});
  auto save = start();
  // One millisecond short of the 400ms period; the further 1ms below reaches it exactly.
  advance(399ms);
  settle();
  EXPECT_EQ(saves_.load(), 0) << "the first tick is the start itself";
  advance(1ms);
  ASSERT_TRUE(saved(1));
  // Gives a wrongly repeated save the time to show up before the count is compared.
  settle();
  EXPECT_EQ(saves_.load(), 1) << "one tick, one save";
  const int before = saves_.load();
  app::frame::run_exit_save(save);
  EXPECT_EQ(saves_.load(), before + 1);
  auto messages = log.messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2], "Save task received shutdown signal, performing final save...");
  EXPECT_EQ(messages.back(), "Save task exited");
  EXPECT_EQ(testing::query_text(*pool_, "SELECT value FROM settings WHERE key = 'migration_completed'"), "true");
}

TEST_F(SaveTaskTest, ABurstOfNotificationsSavesOnceAfterTheDelay) {
  // An hour's period keeps the tick out, so only the notifications can cause a save before the
  // exit.
  timing_.period = 1h;
  // All before the task looks, so the burst is one notification whatever the scheduling.
  for (int i = 0; i < 20; ++i) state_->save_wakeup->notify_one();
  auto save = start();
  // The delay is 150ms: at 149ms nothing may be written, at 150ms the save is due.
  advance(149ms);
  settle();
  EXPECT_EQ(saves_.load(), 0) << "still in the delay";
  advance(1ms);
  ASSERT_TRUE(saved(1));
  settle();
  EXPECT_EQ(saves_.load(), 1) << "the burst is one save";
  app::frame::run_exit_save(save);
  EXPECT_EQ(saves_.load(), 2);
}

TEST_F(SaveTaskTest, DroppedShutdownSenderCountsAsShutdown) {
  timing_.period = 1h;
  auto save = start();
  // Destroys the sender without sending anything. With no tick due and no notification, the single
  // save counted below can only be the final one.
  save.shutdown.reset();
  ASSERT_EQ(save.task->wait_for(5s), std::future_status::ready);
  EXPECT_EQ(saves_.load(), 1);
}

// A restart into an update saves once and holds the task's saves while the new program reads the database;
// when that program does not start, this one goes on saving what changes afterwards.
TEST_F(SaveTaskTest, ASaveBeforeAHandoverHoldsLaterSavesUntilSavingResumes) {
  qh_test::LogCapture log({"quillhaven::db::save"});
  const auto stored = [this] {
    return testing::query_text(
        *pool_, "SELECT group_concat(replay_path, ',') FROM (SELECT replay_path FROM sent_replays ORDER BY 1)");
  };
  // Changes the store without waking the task, so a test decides separately whether a notification
  // follows.
  const auto send = [this](const char* name) {
    state_->sent_replays->with([&](state::tab_state::SentStore& s) { s.insert(name); });
  };
  auto save = start();
  send("a");
  app::frame::run_save_before_handover(save);
  EXPECT_EQ(saves_.load(), 1);
  EXPECT_EQ(stored(), "a");

  send("b");
  state_->save_wakeup->notify_one();
  // The tick falls due at 400ms, and 150ms more covers the delay after the notification, so both
  // causes for a save have passed by 550ms.
  advance(400ms);
  settle();
  advance(150ms);
  settle();
  EXPECT_EQ(saves_.load(), 1) << "held: neither the tick nor the notification writes";

  app::frame::resume_saving(save);
  ASSERT_TRUE(save.task->wait_for(0s) == std::future_status::timeout) << "the task still runs";
  // A whole further period, from 550ms to 950ms, so a tick falls due after the hold is lifted.
  advance(400ms);
  ASSERT_TRUE(saved(2));
  EXPECT_EQ(stored(), "a,b") << "a change after the failed restart is saved";
  app::frame::run_exit_save(save);
  EXPECT_EQ(log.messages().back(), "Save task exited");

  // Ended while held (the new program started): no save writes over what that program reads.
  auto next = start();
  app::frame::run_save_before_handover(next);
  // Read after the handover save, so only a save made while held could raise it. "c" is added
  // later still and would appear in the table if one were.
  const int before = saves_.load();
  send("c");
  app::frame::run_exit_save(next);
  EXPECT_EQ(saves_.load(), before);
  EXPECT_EQ(stored(), "a,b");
  auto messages = log.messages();
  ASSERT_GE(messages.size(), 2U);
  EXPECT_EQ(messages[messages.size() - 2], "Save task received shutdown signal while saves are held; no final save");
}

TEST_F(SaveTaskTest, FailedSavesAreLoggedAndTheTaskGoesOn) {
  qh_test::LogCapture log({"quillhaven::db::save"});
  pool_
      ->with_connection([](quillhaven_config::db::Connection& c) {
        // The trigger fires only for an inserted row, so the store needs the entry added below for
        // a save to fail.
        return c.execute_script("CREATE TRIGGER t BEFORE INSERT ON sent_replays BEGIN SELECT RAISE(ABORT, 'no'); END;");
      })
      .value();
  state_->sent_replays->with([](state::tab_state::SentStore& s) { s.insert("x"); });
  auto save = start();
  advance(400ms);
  const auto limit = std::chrono::steady_clock::now() + 20s;
  // Waits for the log line, not for saved(): the count rises at the start of a transaction, before
  // its failure is known.
  const auto background_failed = [&] {
    for (const auto& m : log.messages()) {
      if (m.starts_with("Background save failed: ")) return true;
    }
    return false;
  };
  while (!background_failed() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  app::frame::run_exit_save(save);
  int background = 0;
  int final_failed = 0;
  for (const auto& m : log.messages()) {
    background += m.starts_with("Background save failed: ");
    final_failed += m.starts_with("Final save failed: ");
  }
  // The number of background attempts is left open, but the exit path makes exactly one final
  // attempt.
  EXPECT_GE(background, 1);
  EXPECT_EQ(final_failed, 1);
  EXPECT_EQ(log.messages().back(), "Save task exited");
}

// Knows the main window and viewport 9, which share one size; other ids have no viewport, like a
// window that is gone.
class FakeGeometry final : public GeometrySource {
 public:
  std::optional<ViewportInfo> main_window() override { return main; }
  float zoom_factor() override { return 1.5F; }
  std::optional<ViewportInfo> viewport(std::uint64_t id) override {
    if (id == 9) return main;
    return std::nullopt;
  }
  std::optional<ViewportInfo> main = ViewportInfo{std::array{800.0F, 600.0F}, std::nullopt, std::nullopt, true};
};

TEST(WindowGeometry, MainWindowIsScaledByTheZoomAndSecondaryWindowsAreNot) {
  auto state = testing::new_state();
  const auto handles = state->persisted_handles();
  cfg::WindowSettings earlier;
  earlier.fullscreen = true;
  handles.window_sizes->set({{cfg::WindowKind::TacticsBoard, earlier}});
  // Viewport 9 is known to the source and 10 is not, so one secondary window gets new geometry and
  // the other must keep its earlier entry.
  handles.open_windows->with([](state::tab_state::OpenWindows& w) { w = {{1, 9}, {2, 10}}; });
  FakeGeometry source;
  capture_window_geometry(source, handles);
  const auto map = handles.window_sizes->copy();
  const auto& main = map.at(cfg::WindowKind::Main);
  // 800 x 600 times the zoom of 1.5 gives 1200 x 900. The secondary window below reports the same
  // 800 x 600 and keeps it.
  EXPECT_EQ(main.inner_size_points, (std::array{1200.0F, 900.0F}));
  EXPECT_FALSE(main.outer_position_pixels.has_value());
  EXPECT_FALSE(main.fullscreen);
  EXPECT_TRUE(main.maximized);
  EXPECT_EQ(map.at(cfg::WindowKind::ReplayRenderer).inner_size_points, (std::array{800.0F, 600.0F}));
  EXPECT_EQ(map.at(cfg::WindowKind::TacticsBoard), earlier);  // unknown to the source: kept
}

}  // namespace
}  // namespace quillhaven::db
