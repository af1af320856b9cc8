#include "quillhaven_config/db/database.hpp"

#include "../support/test_support.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <future>

namespace {

using namespace quillhaven_config::db;
using qh_test::sqlite3_shell;

std::int64_t scalar(const DbPool& pool, std::string_view sql) {
  auto conn = pool.acquire();
  EXPECT_TRUE(conn);
  auto stmt = (*conn)->prepare(sql);
  EXPECT_TRUE(stmt) << stmt.error().to_string();
  EXPECT_TRUE(stmt->step().value_or(false));
  return stmt->column_int64(0);
}

unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(DbPool, OpensPrivateFolderAndFileWithTheConnectionSettings) {
  qh_test::TempDir dir;
  const auto db = dir.path / "Quillhaven" / "data" / "quillhaven.db";
  qh_test::LogCapture logs({"quillhaven_config::db"});
  auto pool = open_database_and_migrate(db);
  ASSERT_TRUE(pool) << pool.error().to_string();

  EXPECT_EQ(logs.messages(), (std::vector<std::string>{"Opening database at " + db.string(), "Database ready"}));
  EXPECT_EQ(mode_of(db.parent_path()), 0700u);
  EXPECT_EQ(mode_of(db.parent_path().parent_path()), 0700u);
  EXPECT_EQ(mode_of(db), 0600u);
  EXPECT_EQ(sqlite3_shell(db, "PRAGMA journal_mode;"), "wal\n");
  EXPECT_EQ(scalar(*pool, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(scalar(*pool, "PRAGMA synchronous"), 1);
  EXPECT_EQ(scalar(*pool, "PRAGMA busy_timeout"), 5000);
}

TEST(DbPool, RefusesAForeignFileAndLeavesItAlone) {
  qh_test::TempDir dir;
  const auto db = dir.path / "quillhaven.db";
  const std::string junk = "this is not a database, it is a text file that happens to have that name\n";
  std::ofstream(db) << junk;

  auto pool = open_database_and_migrate(db);
  ASSERT_FALSE(pool);
  EXPECT_EQ(pool.error().kind, DbErrorKind::Database);
  EXPECT_EQ(pool.error().to_string(), "file is not a database");
  std::ifstream in(db);
  std::string back((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(back, junk);
}

TEST(DbPool, TransactionsCommitOrRollBackAndHoldTheConnection) {
  qh_test::TempDir dir;
  auto pool = open_database_and_migrate(dir.path / "q.db");
  ASSERT_TRUE(pool);
  {
    auto tx = pool->begin("BEGIN IMMEDIATE");
    ASSERT_TRUE(tx);
    ASSERT_TRUE(upsert_setting(tx->connection(), "a", "1"));
    // dropped without commit
  }
  EXPECT_EQ(scalar(*pool, "SELECT count(*) FROM settings"), 0);

  auto tx = pool->begin("BEGIN IMMEDIATE");
  ASSERT_TRUE(tx);
  ASSERT_TRUE(upsert_setting(tx->connection(), "a", "1"));
  // Another task waits for the connection until the transaction ends, then sees the committed row.
  auto other = pool->spawn([](DbPool p) { return get_setting<std::uint64_t>(p, "a"); });
  EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  ASSERT_TRUE(tx->commit());
  { auto gone = std::move(*tx); }
  EXPECT_EQ(other.get(), std::optional<std::uint64_t>(1));
}

TEST(DbPool, TheSameTextPreparedTwiceGivesTwoIndependentStatements) {
  qh_test::TempDir dir;
  auto pool = open_database_and_migrate(dir.path / "q.db");
  ASSERT_TRUE(pool);
  ASSERT_TRUE(upsert_setting(*pool, "a", "1"));
  ASSERT_TRUE(upsert_setting(*pool, "b", "2"));
  auto conn = pool->acquire();
  ASSERT_TRUE(conn);
  constexpr std::string_view sql = "SELECT key FROM settings ORDER BY key";
  auto outer = (*conn)->prepare(sql);
  ASSERT_TRUE(outer && outer->step().value_or(false));
  EXPECT_EQ(outer->column_text(0), "a");
  {
    auto inner = (*conn)->prepare(sql);
    ASSERT_TRUE(inner && inner->step().value_or(false));
    EXPECT_EQ(inner->column_text(0), "a");
  }
  ASSERT_TRUE(outer->step().value_or(false));
  EXPECT_EQ(outer->column_text(0), "b");
}

TEST(DbPool, SecondPoolWaitsForTheWriteLockWithinTheBusyTimeOut) {
  qh_test::TempDir dir;
  const auto db = dir.path / "q.db";
  auto app = open_database_and_migrate(db);
  auto import = open_database_and_migrate(db);
  ASSERT_TRUE(app && import);
  // Fires on the writer's thread when its INSERT starts to run, i.e. once it is about to ask for the lock.
  std::promise<void> started;
  auto on_start = [](unsigned, void* context, void* stmt, void*) {
    if (std::string_view(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))).starts_with("INSERT"))
      static_cast<std::promise<void>*>(context)->set_value();
    return 0;
  };
  ASSERT_TRUE(app->with_connection([&](Connection& conn) -> std::expected<void, DbError> {
    sqlite3_trace_v2(conn.handle(), SQLITE_TRACE_STMT, on_start, &started);
    return {};
  }));
  auto tx = import->begin("BEGIN IMMEDIATE");
  ASSERT_TRUE(tx);

  auto write = app->spawn([](DbPool p) { return upsert_setting(p, "k", "true"); });
  ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Running while the other pool holds the lock, the write can only be waiting: had it given up, it would have
  // failed with "database is locked" instead of succeeding below.
  EXPECT_EQ(write.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  ASSERT_TRUE(tx->commit());
  ASSERT_EQ(write.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto result = write.get();
  EXPECT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(get_setting<bool>(*app, "k"), std::optional<bool>(true));
  (void)app->with_connection([](Connection& conn) -> std::expected<void, DbError> {
    sqlite3_trace_v2(conn.handle(), 0, nullptr, nullptr);
    return {};
  });
}

TEST(DbPool, AStatementOutlivingItsPoolKeepsTheDatabaseHandle) {
  qh_test::TempDir dir;
  auto pool = open_database_and_migrate(dir.path / "q.db");
  ASSERT_TRUE(pool);
  ASSERT_TRUE(upsert_setting(*pool, "a", "1"));
  // The first statement of a text is kept in the connection's cache, the second is one of its own.
  constexpr std::string_view sql = "SELECT value FROM settings";
  auto statements =
      pool->with_connection([&](Connection& conn) -> std::expected<std::pair<Statement, Statement>, DbError> {
        auto kept = conn.prepare(sql);
        auto own = conn.prepare(sql);
        if (!kept || !own) return std::unexpected(DbError::protocol("prepare failed"));
        return std::pair{std::move(*kept), std::move(*own)};
      });
  ASSERT_TRUE(statements);
  pool->close();
  for (auto* stmt : {&statements->first, &statements->second}) {
    ASSERT_TRUE(stmt->step().value_or(false));
    EXPECT_EQ(stmt->column_text(0), "1");
  }
  // Both are dropped here, after the close.
}

TEST(DbPool, ClosedPoolRefusesWork) {
  qh_test::TempDir dir;
  auto pool = open_database_and_migrate(dir.path / "q.db");
  ASSERT_TRUE(pool);
  auto clone = *pool;
  pool->close();
  auto r = upsert_setting(clone, "k", "1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DbErrorKind::PoolClosed);
}

}  // namespace
