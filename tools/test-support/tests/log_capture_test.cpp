#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// Waits until the capture holds an event, for as long as a stalled machine may take.
bool caught_one(const qh_test::LogCapture& capture) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (capture.events().empty()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Captures come and go while another thread logs without pause: each sees that thread's events, only those of
// its own targets, and coming or going never disturbs the logging thread (the sanitizers watch).
TEST(LogCapture, ComesAndGoesWhileAnotherThreadLogs) {
  std::atomic<bool> stop = false;
  std::thread logger([&] {
    auto busy = krev_core::logging::get("qh_test::busy");
    for (int i = 0; !stop.load(); ++i) busy->trace("tick {}", i);
  });
  for (int round = 0; round < 200; ++round) {
    const qh_test::LogCapture other({"qh_test::quiet"});
    const qh_test::LogCapture busy({"qh_test::busy"});
    ASSERT_TRUE(caught_one(busy)) << "round " << round;
    for (const auto& event : busy.events()) {
      EXPECT_EQ(event.target, "qh_test::busy");
      EXPECT_EQ(event.level, spdlog::level::trace);
      EXPECT_TRUE(event.message.starts_with("tick ")) << event.message;
    }
    EXPECT_TRUE(other.events().empty());
  }
  stop = true;
  logger.join();
  // The logger has its level back once the last capture ended.
  EXPECT_EQ(krev_core::logging::get("qh_test::busy")->level(), spdlog::level::info);
}

}  // namespace
