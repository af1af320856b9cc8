#include "quillhaven_config/db/database.hpp"

#include "quillhaven_config/db/migrations.hpp"

#include "krev_core/logging.hpp"
#include "qh_platform/data_folder.hpp"

#include <spdlog/spdlog.h>

#include <sys/stat.h>

namespace quillhaven_config::db {

std::expected<DbPool, DbError> open_database_and_migrate(const std::filesystem::path& path) {
  auto log = krev_core::logging::get("quillhaven_config::db");
  log->info("Opening database at {}", path.string());
  // A folder that cannot be made shows up as the connection's own error below.
  if (path.has_parent_path()) (void)qh_platform::create_private_dir(path.parent_path());

  auto pool = DbPool::connect(path, ConnectOptions{});
  if (!pool) return std::unexpected(pool.error());

  std::expected<void, std::string> migrated;
  {
    auto conn = pool->acquire();
    if (!conn) return std::unexpected(conn.error());
    migrated = run_migrations(**conn, migrations());
  }
  if (!migrated) {
    log->error("Failed to run database migrations: {}", migrated.error());
    pool->close();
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
  return std::optional<DbPool>(std::move(*pool));
}

}  // namespace quillhaven_config::db
