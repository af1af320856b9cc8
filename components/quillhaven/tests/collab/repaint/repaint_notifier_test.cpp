/*
 * Checks that calling a repaint notifier becomes a repaint request on the GUI it was made from,
 * and how long it keeps that GUI alive. A counting GUI records the requests; one test calls copies
 * from several threads, the other drops copies one by one.
 */
#include "quillhaven/collab/repaint/repaint_notifier.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace quillhaven::collab::repaint {
namespace {

class CountingGui final : public util::ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location cause) override {
    ++now;
    last_line.store(cause.line());
  }
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override { ++later; }
  // Atomic because the notifier's copies call in from several threads at once.
  std::atomic<int> now{0};
  std::atomic<int> later{0};
  std::atomic<std::uint_least32_t> last_line{0};
};

TEST(RepaintNotifier, OtherThreadsAskForAnImmediateRepaintNamingTheCreationSite) {
  auto gui = std::make_shared<CountingGui>();
  // The notifier must be created on the very next line: the + 1 depends on it.
  const std::uint_least32_t site = std::source_location::current().line() + 1;
  RepaintNotifier notify = repaint_notifier(gui, 7);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([copy = notify] {
      for (int n = 0; n < 100; ++n) copy();
    });
  }
  for (auto& thread : threads) thread.join();
  // Four threads with 100 calls each: no request may be lost or merged.
  EXPECT_EQ(gui->now.load(), 400);
  EXPECT_EQ(gui->later.load(), 0);
  EXPECT_EQ(gui->last_line.load(), site);
}

TEST(RepaintNotifier, TheLastCopyReleasesTheGuiAndNoGuiDoesNothing) {
  auto gui = std::make_shared<CountingGui>();
  std::weak_ptr<CountingGui> watch = gui;
  {
    // The GUI is moved in, so from here the notifier is its sole owner and watch shows when it is
    // released.
    RepaintNotifier notify = repaint_notifier(std::move(gui), 1);
    RepaintNotifier copy = notify;
    notify = nullptr;
    EXPECT_FALSE(watch.expired());
    copy();
    EXPECT_EQ(watch.lock()->now.load(), 1);
  }
  EXPECT_TRUE(watch.expired());
  repaint_notifier(nullptr, 1)();
}

}  // namespace
}  // namespace quillhaven::collab::repaint
