/*
 * Captures stderr to check that each call writes one line with exactly one line break, whether or
 * not the text brings its own, and that lines from parallel threads do not interleave.
 */
#include "krev_core/stderr_line.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(StderrLine, EndsEachLineWithOneLineBreak) {
  testing::internal::CaptureStderr();
  krev_core::write_stderr_line("Warning: first");
  krev_core::write_stderr_line("  Warning: second\n");
  krev_core::write_stderr_line("");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: first\n  Warning: second\n\n");
}

TEST(StderrLine, LinesOfParallelWritersStayWhole) {
  constexpr int kThreads = 6;
  constexpr int kLines = 200;
  testing::internal::CaptureStderr();
  // Holds the writers back until all six are ready, so that their output overlaps.
  std::latch start(kThreads);
  std::vector<std::jthread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&start, t] {
      const std::string line = "Warning: " + std::string(500, static_cast<char>('a' + t));
      start.arrive_and_wait();
      for (int i = 0; i < kLines; ++i) krev_core::write_stderr_line(line);
    });
  }
  // Destroying the jthreads joins them, which must happen before the capture is read.
  writers.clear();
  std::istringstream out(testing::internal::GetCapturedStderr());
  int count = 0;
  for (std::string line; std::getline(out, line); ++count) {
    // 9 characters of "Warning: " plus 500 letters; two lines run together would differ in length
    // or letter.
    ASSERT_EQ(line.size(), 509U) << "line " << count;
    EXPECT_EQ(line.find_first_not_of(line[9], 9), std::string::npos) << "line " << count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
