/*
 * Exercises the lock of a cache folder, where shared holders may coexist and an exclusive one must
 * be alone, and a one-shot gate that threads wait on. Lock checks run both within the test process
 * and from a forked child, since two programs may use one cache. Thread tests use a latch to start
 * the second thread before the first lets go.
 */
#include "krev_data_mgr/dump/cache_lock.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <latch>
#include <thread>

#include "krev_core/temp_dir.hpp"

namespace {

using krev_data_mgr::CacheLock;
using krev_data_mgr::CacheLockMode;

// Whether a separate process could take the lock at once: the case of a second program on the same cache.
bool free_in_child(const std::filesystem::path& root, CacheLockMode mode) {
  const pid_t child = ::fork();
  if (child == 0) {
    // Success here needs two layers: the call must not fail, and the optional inside it must hold
    // a lock. _exit skips the exit handlers and stdio buffers copied from the test process.
    auto lock = CacheLock::try_acquire(root, mode);
    ::_exit(lock && *lock ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(CacheLock, WritersShareItAndTheSweepExcludesThem) {
  const krev_core::TempDir dir;
  const auto root = dir.path() / "cache";  // not there yet: the lock makes it

  {
    auto writer = CacheLock::acquire(root, CacheLockMode::shared);
    ASSERT_TRUE(writer) << writer.error().to_string();
    EXPECT_TRUE(std::filesystem::is_regular_file(root / ".lock"));
    EXPECT_TRUE(free_in_child(root, CacheLockMode::shared));
    EXPECT_FALSE(free_in_child(root, CacheLockMode::exclusive));
    // A busy lock is no error: the outer result is good and the optional within is empty.
    auto sweep = CacheLock::try_acquire(root, CacheLockMode::exclusive);
    ASSERT_TRUE(sweep);
    EXPECT_FALSE(sweep->has_value());
  }
  // The shared hold ended with the block above, so an exclusive one is free again.
  EXPECT_TRUE(free_in_child(root, CacheLockMode::exclusive));

  auto sweep = CacheLock::acquire(root, CacheLockMode::exclusive);
  ASSERT_TRUE(sweep);
  EXPECT_FALSE(free_in_child(root, CacheLockMode::shared));
  auto writer = CacheLock::try_acquire(root, CacheLockMode::shared);
  ASSERT_TRUE(writer);
  EXPECT_FALSE(writer->has_value());
}

TEST(CacheLock, AWaitingSweepGetsTheLockOnceTheWriterIsDone) {
  const krev_core::TempDir dir;
  std::optional<CacheLock> writer;
  writer.emplace(*CacheLock::acquire(dir.path(), CacheLockMode::shared));
  std::latch started(1);
  bool swept = false;
  std::thread sweep([&] {
    started.count_down();
    auto lock = CacheLock::acquire(dir.path(), CacheLockMode::exclusive);
    swept = lock.has_value();
  });
  // The latch proves only that the thread runs, not that it already blocks in acquire. The result
  // is the same in either order.
  started.wait();
  writer.reset();
  sweep.join();
  EXPECT_TRUE(swept);
}

TEST(CacheLock, AFolderThatCannotBeMadeIsAnError) {
  const krev_core::TempDir dir;
  std::FILE* file = std::fopen((dir.path() / "plain").c_str(), "w");
  std::fclose(file);
  auto lock = CacheLock::acquire(dir.path() / "plain" / "cache", CacheLockMode::shared);
  ASSERT_FALSE(lock);
  EXPECT_NE(lock.error().to_string().find("Failed to create"), std::string::npos);
}

TEST(MaintenanceGate, WaitersGoOnOnceItOpens) {
  krev_data_mgr::MaintenanceGate gate;
  // A deadline that has already passed turns the wait into a plain query of the gate's state.
  EXPECT_FALSE(gate.wait_until(std::chrono::steady_clock::now()));
  std::latch waiting(1);
  bool passed = false;
  std::thread dump([&] {
    waiting.count_down();
    gate.wait();
    passed = gate.is_open();
  });
  waiting.wait();
  EXPECT_FALSE(gate.is_open());
  gate.open();
  dump.join();
  EXPECT_TRUE(passed);
  EXPECT_TRUE(gate.wait_until(std::chrono::steady_clock::now()));
  gate.open();  // one-shot: opening again changes nothing
  EXPECT_TRUE(gate.is_open());
}

}  // namespace
