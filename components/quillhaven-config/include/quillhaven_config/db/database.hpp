#pragma once
// Opening quillhaven.db: the application's pool with the schema brought up to date, the migration flag,
// and the single reads that start-up makes before anything else runs.

#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/db/queries.hpp"
#include "quillhaven_config/paths.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace quillhaven_config::db {

// Creates the folder (0700) and file (0600) when missing, opens one connection (WAL, synchronous NORMAL,
// busy time-out 5 s, foreign keys on) and applies the built-in migrations. A failed migration run is a
// Migration error ("migration error: ...").
[[nodiscard]] std::expected<DbPool, DbError> open_database_and_migrate(const std::filesystem::path& path);
[[nodiscard]] std::expected<DbPool, DbError> open_database_and_migrate();

// True only when the setting `migration_completed` holds the JSON value true.
bool is_migration_completed(const DbPool& pool);

// The failures of a start-up read; "nothing" (no file, no row, unreadable) is not a failure.
struct StartupReadError {
  enum class Kind { Runtime, Open } kind;
  std::string key;
  std::filesystem::path database;
  std::string to_string() const;
};

// A read-only pool on an existing file (busy time-out 1 s, no migrations); none when no file is there.
[[nodiscard]] std::expected<std::optional<DbPool>, StartupReadError> open_read_only(const std::filesystem::path& path);

// Reads one setting from the database at `path` without creating or changing anything.
template <class T>
[[nodiscard]] std::expected<std::optional<T>, StartupReadError> read_setting_blocking_at(
    const std::filesystem::path& path, std::string_view key) {
  auto pool = open_read_only(path);
  if (!pool) {
    auto err = pool.error();
    err.key = std::string(key);
    return std::unexpected(std::move(err));
  }
  if (!*pool) return std::optional<T>();
  return get_setting<T>(**pool, key);
}

template <class T>
std::expected<std::optional<T>, StartupReadError> read_setting_blocking(std::string_view key) {
  return read_setting_blocking_at<T>(database_path(), key);
}

}  // namespace quillhaven_config::db
