#pragma once
// The built-in schema: an ordered set of forward-only migrations, each recorded in a ledger table with the
// SHA-384 digest of its exact SQL text, so a file whose history differs from the built-in set is refused.

#include "quillhaven_config/db/error.hpp"
#include "quillhaven_config/db/pool.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

namespace quillhaven_config::db {

struct Migration {
  std::int64_t version;
  std::string_view description;
  std::string_view sql;
};

// SHA-384 of the migration's SQL text, byte for byte.
std::array<unsigned char, 48> migration_checksum(const Migration& migration);

// The built-in migrations in ascending version order.
std::span<const Migration> migrations();
inline constexpr std::string_view LEDGER_TABLE = "quillhaven_migrations";

// Applies the missing migrations of `set` on `conn`, each in a transaction of its own, after checking the
// ledger against the set. The error message is the migrator's own ("migration 14 was previously applied but
// is missing in the resolved migrations").
[[nodiscard]] std::expected<void, std::string> run_migrations(Connection& conn, std::span<const Migration> set);

}  // namespace quillhaven_config::db
