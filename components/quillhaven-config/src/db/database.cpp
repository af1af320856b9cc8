#include "quillhaven_config/db/database.hpp"

#include "quillhaven_config/db/migrations.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"
#include "qh_platform/data_folder.hpp"

#include <spdlog/spdlog.h>

#include <sys/stat.h>

namespace quillhaven_config::db {

namespace {

// SQLite's primary result code for a file that cannot be opened (SQLITE_CANTOPEN).
constexpr int SQLITE_CANTOPEN_CODE = 14;

}  // namespace

std::expected<DbPool, DbError> open_database_and_migrate(const std::filesystem::path& path) {
  auto log = krev_core::logging::get("quillhaven_config::db");
  log->info("Opening database at {}", path.string());
  // A folder that cannot be made shows up as the connection's own error below.
  if (path.has_parent_path()) (void)qh_platform::create_private_dir(path.parent_path());

  auto pool = KREV_TRY(DbPool::connect(path, ConnectOptions{}));

  std::expected<void, std::string> migrated;
  {
    auto conn = KREV_TRY(pool.acquire());
    migrated = run_migrations(*conn, migrations());
  }
  if (!migrated) {
    log->error("Failed to run database migrations: {}", migrated.error());
    pool.close();
    return std::unexpected(DbError{DbErrorKind::Migration, 0, migrated.error()});
  }
  log->info("Database ready");
  return pool;
}

std::expected<DbPool, DbError> open_database_and_migrate() { return open_database_and_migrate(database_path()); }

bool is_migration_completed(const DbPool& pool) {
  return get_setting<bool>(pool, "migration_completed").value_or(false);
}

std::string StartupReadError::to_string() const {
  if (kind == Kind::Runtime) return "could not start the reader for setting '" + key + "'";
  return "could not open the database at " + database.string();
}

std::expected<std::optional<DbPool>, StartupReadError> open_read_only(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::optional<DbPool>();
  ConnectOptions options;
  options.read_only = true;
  options.create_if_missing = false;
  options.journal_mode.reset();
  options.synchronous.reset();
  options.busy_timeout = std::chrono::seconds(1);
  auto pool = DbPool::connect(path, options);
  if (!pool) return std::unexpected(StartupReadError{StartupReadError::Kind::Open, {}, path});
  // A read-only connection to a WAL database needs the -shm file and makes it when it is missing. Where
  // it cannot (a read-only folder) and no -wal file holds newer pages, the file alone is the whole
  // database: read it as unchangeable instead.
  auto probe =
      pool->with_connection([](Connection& conn) { return conn.execute("SELECT count(*) FROM sqlite_master"); });
  if (probe) return std::optional<DbPool>(std::move(*pool));
  pool->close();
  std::error_code ec;
  const bool has_wal = std::filesystem::exists(std::filesystem::path(path).concat("-wal"), ec) || ec;
  if ((probe.error().code & 0xff) != SQLITE_CANTOPEN_CODE || has_wal) {
    return std::unexpected(StartupReadError{StartupReadError::Kind::Open, {}, path});
  }
  options.immutable = true;
  auto frozen = DbPool::connect(path, options);
  if (!frozen) return std::unexpected(StartupReadError{StartupReadError::Kind::Open, {}, path});
  return std::optional<DbPool>(std::move(*frozen));
}

}  // namespace quillhaven_config::db
