/*
 * Checks run_exit_save against a real thread that takes the place of the save task: the call
 * signals shutdown, waits for the result up to a limit and logs the outcome. FakeSaveTask gives
 * the worker its ends of both channels, the incoming shutdown signal and the outgoing result. The
 * tests cover success, a hang, an exception and an absent task.
 */
#include "quillhaven/app/frame/exit_save.hpp"

#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

using namespace quillhaven;
using namespace std::chrono_literals;

// A save task on its own thread: it waits for the shutdown signal, then does `final_save`.
struct FakeSaveTask {
  quillhaven::state::task::SaveTask save;
  std::thread thread;

  explicit FakeSaveTask(std::function<void()> final_save) {
    std::promise<void> shutdown;
    std::future<void> signal = shutdown.get_future();
    std::promise<void> done;
    save.task = done.get_future();
    save.shutdown = std::move(shutdown);
    thread = std::thread([signal = std::move(signal), done = std::move(done), final_save]() mutable {
      signal.wait();
      try {
        final_save();
        done.set_value();
      } catch (...) {
        // Carries the exception to the waiting side through the future; letting it leave the
        // thread function would end the program.
        done.set_exception(std::current_exception());
      }
    });
  }
  // The worker ends only after the shutdown signal, so run_exit_save has to be called with this
  // save before the object goes out of scope, or join waits forever.
  ~FakeSaveTask() { thread.join(); }
};

TEST(ExitSave, FinishedSaveLogsCompletionAndSecondCallDoesNothing) {
  qh_test::LogCapture log({"quillhaven::app"});
  bool saved = false;
  FakeSaveTask task([&] { saved = true; });
  quillhaven::app::frame::run_exit_save(task.save);
  EXPECT_TRUE(saved);
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_EQ(log.events()[0].level, spdlog::level::info);
  EXPECT_EQ(log.events()[0].message, "Final save completed");
  quillhaven::app::frame::run_exit_save(task.save);
  EXPECT_EQ(log.events().size(), 1u);
}

TEST(ExitSave, StuckSaveIsLeftBehindAtTheLimit) {
  qh_test::LogCapture log({"quillhaven::app"});
  std::promise<void> release;
  auto released = release.get_future().share();
  FakeSaveTask task([released] { released.wait(); });
  quillhaven::app::frame::run_exit_save(task.save, 100ms);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Final save timed out after 5 seconds"});
  EXPECT_EQ(log.events()[0].level, spdlog::level::err);
  EXPECT_FALSE(task.save.task.has_value());
  // Must come before task is destroyed at the end of the scope, where join waits for the worker
  // that is blocked on released.
  release.set_value();
}

TEST(ExitSave, PanickingSaveIsLoggedAndTheExitGoesOn) {
  qh_test::LogCapture log({"quillhaven::app"});
  FakeSaveTask task([] { throw std::runtime_error("boom"); });
  quillhaven::app::frame::run_exit_save(task.save);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Save task panicked: boom"});
}

TEST(ExitSave, NoSaveTaskIsSkippedSilently) {
  qh_test::LogCapture log({"quillhaven::app"});
  quillhaven::state::task::SaveTask none;
  quillhaven::app::frame::run_exit_save(none);
  EXPECT_TRUE(log.events().empty());
}

}  // namespace
