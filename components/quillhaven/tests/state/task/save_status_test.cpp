#include "quillhaven/state/task/save_task.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace quillhaven::state::task {
namespace {

struct CountingGui final : util::ui_channel::GuiContext {
  int repaints = 0;
  void request_repaint(std::source_location) override { ++repaints; }
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override { ++repaints; }
};

// A save fails on the save thread while the window waits for input: the window is woken each time what it
// says changes, and only then.
TEST(SaveStatus, WakesTheWindowWhenWhatItSaysChanges) {
  auto gui = std::make_shared<CountingGui>();
  SaveStatus status;
  status.saved();
  status.set_wake_context(gui);
  status.saved();
  EXPECT_EQ(gui->repaints, 0) << "nothing to take back";

  status.failed({true, "database or disk is full"});
  EXPECT_EQ(gui->repaints, 1) << "the notice appears";
  status.failed({true, "database or disk is full"});
  EXPECT_EQ(gui->repaints, 1) << "the same failure again changes nothing";
  status.failed({false, "disk I/O error"});
  EXPECT_EQ(gui->repaints, 2) << "another reason is said";
  status.saved();
  EXPECT_EQ(gui->repaints, 3) << "the notice goes";
  EXPECT_FALSE(status.failure());
}

}  // namespace
}  // namespace quillhaven::state::task
