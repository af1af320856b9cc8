/*
 * Checks how timed waits behave under a clock moved by hand and under a running one. Where a wait
 * has to block, it runs on a second thread, and the test calls wait_for_timed_waiters before it
 * moves the clock or signals the condition, so the outcome does not hang on thread scheduling.
 */
#include "qh_collab_client/transport/clock.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace qh_collab_client::transport {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, TimedWaitWakesExactlyAtItsDeadline) {
  ManualClock clock;
  const TimePoint deadline = clock.now() + 15s;
  std::mutex mutex;
  std::condition_variable cv;
  auto waited = std::async(std::launch::async, [&] {
    std::unique_lock lock(mutex);
    return clock.wait_until(lock, cv, deadline, [] { return false; });
  });
  clock.wait_for_timed_waiters(1);
  // One nanosecond short of the 15 s must leave the wait asleep and the next one must end it, so
  // reaching the deadline is enough.
  clock.advance(15s - 1ns);
  EXPECT_EQ(clock.timed_waiters(), 1u) << "a wait woke before its deadline";
  clock.advance(1ns);
  EXPECT_FALSE(waited.get());
  EXPECT_EQ(clock.timed_waiters(), 0u);
}

TEST(ManualClock, WaitEndsWhenReadyBeforeTheDeadline) {
  ManualClock clock;
  std::mutex mutex;
  std::condition_variable cv;
  bool ready = false;
  auto waited = std::async(std::launch::async, [&] {
    std::unique_lock lock(mutex);
    return clock.wait_until(lock, cv, clock.now() + 5s, [&] { return ready; });
  });
  clock.wait_for_timed_waiters(1);
  {
    // The waiter holds this mutex while it looks at ready, so the change cannot fall between that
    // look and its sleep, and the notification is not lost.
    std::lock_guard lock(mutex);
    ready = true;
  }
  cv.notify_all();
  EXPECT_TRUE(waited.get());
  EXPECT_EQ(clock.now(), ManualClock().now()) << "time moved without advance";
}

TEST(ManualClock, PassedDeadlineStillLooksAtReadyOnce) {
  ManualClock clock;
  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock lock(mutex);
  int calls = 0;
  EXPECT_TRUE(clock.wait_until(lock, cv, clock.now() - 1s, [&] { return ++calls == 1; }));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(clock.wait_until(lock, cv, clock.now(), [] { return false; }));
}

TEST(ManualClock, SleepEndsWhenTheClockPassesIt) {
  ManualClock clock;
  const TimePoint start = clock.now();
  std::thread sleeper([&] { clock.sleep_for(16ms); });
  clock.wait_for_timed_waiters(1);
  // set takes a point in time where advance takes a step. The clock stood still since start was
  // read, so this is exactly the end of the sleep.
  clock.set(start + 16ms);
  sleeper.join();
  EXPECT_EQ(clock.timed_waiters(), 0u);
}

TEST(SteadyClock, WaitWithPassedDeadlineReturnsAtOnce) {
  SteadyClock clock;
  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock lock(mutex);
  EXPECT_FALSE(clock.wait_until(lock, cv, clock.now() - 1s, [] { return false; }));
  // Without a deadline the predicate is what has to end the wait.
  EXPECT_TRUE(clock.wait_until(lock, cv, std::nullopt, [] { return true; }));
}

}  // namespace
}  // namespace qh_collab_client::transport
