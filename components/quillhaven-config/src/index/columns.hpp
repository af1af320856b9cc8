#pragma once
// Typed reads of result columns by name: a missing column or another storage type is a column
// error; NULL is accepted only where the caller reads an optional value.

#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/query/sql.hpp"

#include "krev_core/try.hpp"

#include <functional>
#include <span>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven_config::index {

// A result column found by name once per statement, so that reading it from each row needs no search.
struct ResultColumn {
  std::string_view name;
  std::optional<int> index;  // none: the statement has no such column

  static ResultColumn find(const db::Statement& statement, std::string_view name) {
    return {name, statement.column_index(name)};
  }
};

[[nodiscard]] std::expected<std::optional<std::int64_t>, db::DbError> column_i64(const db::Statement& row,
                                                                                 const ResultColumn& column);
[[nodiscard]] std::expected<std::optional<double>, db::DbError> column_f64(const db::Statement& row,
                                                                           const ResultColumn& column);
[[nodiscard]] std::expected<std::optional<std::string>, db::DbError> column_text(const db::Statement& row,
                                                                                 const ResultColumn& column);
[[nodiscard]] std::expected<std::optional<bool>, db::DbError> column_bool(const db::Statement& row,
                                                                          const ResultColumn& column);

[[nodiscard]] std::expected<std::optional<std::int64_t>, db::DbError> column_i64(const db::Statement& row,
                                                                                 std::string_view name);
[[nodiscard]] std::expected<std::optional<double>, db::DbError> column_f64(const db::Statement& row,
                                                                           std::string_view name);
[[nodiscard]] std::expected<std::optional<std::string>, db::DbError> column_text(const db::Statement& row,
                                                                                 std::string_view name);
[[nodiscard]] std::expected<std::optional<bool>, db::DbError> column_bool(const db::Statement& row,
                                                                          std::string_view name);

// Runs one statement with its values bound by position and calls `on_row` for every row.
[[nodiscard]] std::expected<void, db::DbError> run_sql(
    const db::DbPool& pool, std::string_view sql, std::span<const query::SqlValue> args,
    const std::function<std::expected<void, db::DbError>(const db::Statement&)>& on_row);

// The value of a column that may not be NULL.
template <class T>
[[nodiscard]] std::expected<T, db::DbError> required(std::expected<std::optional<T>, db::DbError> value,
                                                     std::string_view name) {
  auto present = KREV_TRY(std::move(value));
  if (!present) return std::unexpected(db::DbError::column_decode(std::string(name), "unexpected null"));
  return std::move(*present);
}

}  // namespace quillhaven_config::index
