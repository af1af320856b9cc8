/*
 * Checks how synchronous code waits for work on a runtime and what it gets when the runtime or the
 * database is absent. The `BlockOn` tests compare thread ids to see where an operation ran. The
 * startup tests read one setting straight from a path, with no pool open during the read.
 */
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/tables/records.hpp"

#include "../support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace quillhaven_config::tables {
namespace {

TEST(BlockOn, RunsTheOperationOnTheSharedRuntimeAndReturnsItsResult) {
  auto runtime = Runtime::multi_thread(2);
  const auto caller = std::this_thread::get_id();
  const auto ran_on = block_on(*runtime, [] { return std::this_thread::get_id(); });
  EXPECT_NE(ran_on, caller);
  EXPECT_EQ(block_on(*runtime, [] { return 42; }), 42);
}

TEST(BlockOn, RunsOnTheCallingThreadForAPrivateRuntime) {
  auto runtime = Runtime::current_thread();
  bool spawned_ran = false;
  // The task is only queued here; the `block_on` call below has to run it before returning.
  runtime->spawn([&] { spawned_ran = true; });
  EXPECT_EQ(block_on(*runtime, [] { return std::this_thread::get_id(); }), std::this_thread::get_id());
  EXPECT_TRUE(spawned_ran);
}

TEST(BlockOnDeathTest, RefusesToBlockFromARuntimeThread) {
  // The only worker would wait for a task that it alone could run, so the nested call must abort
  // and not hang. The runtime is built inside the statement, so its thread exists only in the
  // death test's child process.
  EXPECT_DEATH(
      {
        auto runtime = Runtime::multi_thread(1);
        block_on(*runtime, [&] { return block_on(*runtime, [] { return 1; }); });
      },
      "");
}

TEST(BlockOn, FallsBackWithoutTouchingTheDatabaseWhenAHandleIsMissing) {
  auto runtime = Runtime::multi_thread(1);
  const auto load = [](const db::DbPool& pool) { return load_export_defaults(pool); };
  // Differs from `ExportDefaults{}`, which an empty database yields, so the result tells which
  // route was taken.
  const auto fallback = [] { return ExportDefaults{ExportContents::Mesh, 3, TextureResolution::Px512}; };
  EXPECT_EQ(block_on_database(runtime, std::nullopt, load, fallback), fallback());

  qh_test::TempDir dir;
  auto pool = db::open_database_and_migrate(dir.path / "quillhaven.db").value();
  EXPECT_EQ(block_on_database(nullptr, pool, load, fallback), fallback());
  EXPECT_EQ(block_on_database(runtime, pool, load, fallback), ExportDefaults{});
}

TEST(ReadOnlyStartupRead, CreatesNothingWithoutADatabaseFile) {
  qh_test::TempDir dir;
  const auto path = dir.path / "quillhaven.db";
  auto value = db::read_setting_blocking_at<bool>(path, "debug_mode");
  ASSERT_TRUE(value);
  // The read succeeds with an empty optional; this is not a stored `false`.
  EXPECT_FALSE(*value);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// A read-only folder keeps SQLite from making the -shm file that a read-only WAL connection wants.
TEST(ReadOnlyStartupRead, ReadsAWalDatabaseWhoseSideFilesAreGoneInAReadOnlyFolder) {
  qh_test::TempDir dir;
  const auto path = dir.path / "quillhaven.db";
  {
    // The scope closes the pool before its side files are deleted.
    auto pool = db::open_database_and_migrate(path).value();
    ASSERT_TRUE(db::set_setting(pool, "debug_mode", true));
  }
  std::filesystem::remove(std::filesystem::path(path).concat("-wal"));
  std::filesystem::remove(std::filesystem::path(path).concat("-shm"));
  // Permission bits do not stop root, but the immutable flag does. Setting it needs a privilege,
  // hence the skip.
  const std::string lock = "chattr +i '" + dir.path.string() + "' 2>/dev/null";
  if (std::system(lock.c_str()) != 0) GTEST_SKIP() << "cannot make the folder read-only here";
  auto value = db::read_setting_blocking_at<bool>(path, "debug_mode");
  const std::string unlock = "chattr -i '" + dir.path.string() + "'";
  // The flag is lifted before the result is checked, because a failed assertion returns at once
  // and would leave a folder that cannot be deleted.
  ASSERT_EQ(std::system(unlock.c_str()), 0);
  ASSERT_TRUE(value) << value.error().to_string();
  EXPECT_EQ(*value, std::optional<bool>(true));
}

}  // namespace
}  // namespace quillhaven_config::tables
