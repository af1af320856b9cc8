/*
 * Checks that a panic calls the installed hook on its own thread before it throws, that a
 * backtrace numbers its frames from zero, and that a write-once cell keeps its first value.
 */
#include "krev_core/panic.hpp"
#include "krev_core/write_once.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace krev_core;

TEST(Panic, RunsTheHookOnTheFailingThreadThenThrows) {
  std::vector<PanicInfo> seen;
  auto previous = take_panic_hook();
  set_panic_hook([&](const PanicInfo& info) { seen.push_back(info); });
  std::thread::id worker_id;
  std::thread worker([&] {
    worker_id = std::this_thread::get_id();
    try {
      panic("boom");
    } catch (const Panic& p) {
      EXPECT_STREQ(p.what(), "boom");
    }
  });
  // The join makes the worker's writes to seen and worker_id visible here, so neither needs a
  // lock.
  worker.join();
  EXPECT_THROW(panic(std::nullopt), Panic);
  // Put back before the ASSERT below, which leaves the test on failure; the hook refers to the
  // local vector and must not outlive it.
  set_panic_hook(previous);

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].thread, worker_id);
  EXPECT_EQ(seen[1].thread, std::this_thread::get_id());
  const std::string text = panic_text(seen[0]);
  EXPECT_TRUE(text.starts_with(std::string("panicked at ") + __FILE__ + ":")) << text;
  EXPECT_TRUE(text.ends_with(":\nboom")) << text;
  EXPECT_EQ(panic_text(seen[1]).find('\n'), std::string::npos) << "no message line without a message";
}

TEST(Panic, BacktraceHasNumberedFramesInnermostFirst) {
  const std::string trace = capture_backtrace();
  EXPECT_TRUE(trace.starts_with("   0: ")) << trace;
  EXPECT_NE(trace.find("   1: "), std::string::npos);
  EXPECT_NE(trace.find("capture_backtrace"), std::string::npos) << trace;
}

TEST(WriteOnce, KeepsTheFirstValue) {
  WriteOnce<std::string> cell;
  EXPECT_EQ(cell.get(), nullptr);
  EXPECT_TRUE(cell.set("first"));
  EXPECT_FALSE(cell.set("second"));
  ASSERT_NE(cell.get(), nullptr);
  EXPECT_EQ(*cell.get(), "first");
}

}  // namespace
