#pragma once
// Single-key settings: one row of the `settings` table per key, its value a compact JSON text.
// A read never fails in the caller's eyes (no value, with a warning when something went wrong); a write
// reports the database error.

#include "quillhaven_config/db/pool.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven_config::db {

// The JSON form of a settings value type. Specialisations provide
//   static std::expected<T, std::string> decode(std::string_view json);   // strict; error text for the log
//   static std::expected<std::string, std::string> encode(const T& value); // compact JSON
template <class T>
struct SettingJson;

template <>
struct SettingJson<bool> {
  [[nodiscard]] static std::expected<bool, std::string> decode(std::string_view json);
  [[nodiscard]] static std::expected<std::string, std::string> encode(bool value);
};
template <>
struct SettingJson<std::string> {
  [[nodiscard]] static std::expected<std::string, std::string> decode(std::string_view json);
  [[nodiscard]] static std::expected<std::string, std::string> encode(const std::string& value);
};
template <>
struct SettingJson<std::optional<std::string>> {
  [[nodiscard]] static std::expected<std::optional<std::string>, std::string> decode(std::string_view json);
  [[nodiscard]] static std::expected<std::string, std::string> encode(const std::optional<std::string>& value);
};
// A JSON integer from 0 to 2^64-1; fractions, exponents, signs and strings are refused.
template <>
struct SettingJson<std::uint64_t> {
  [[nodiscard]] static std::expected<std::uint64_t, std::string> decode(std::string_view json);
  [[nodiscard]] static std::expected<std::string, std::string> encode(std::uint64_t value);
};
// Any JSON number, rounded once to the nearest float; written as the shortest text that reads back
// ("1.0", "1.15"), null when not finite.
template <>
struct SettingJson<float> {
  [[nodiscard]] static std::expected<float, std::string> decode(std::string_view json);
  [[nodiscard]] static std::expected<std::string, std::string> encode(float value);
};

// The stored text of `key`; none when the row is missing (silent) or the read failed (warned).
std::optional<std::string> read_setting_text(Connection& conn, std::string_view key);
std::optional<std::string> read_setting_text(const DbPool& pool, std::string_view key);
// Logs "Failed to deserialize setting '{key}': {error}".
void warn_undecodable_setting(std::string_view key, std::string_view error);

template <class T, class Source>
std::optional<T> get_setting(Source& source, std::string_view key) {
  auto text = read_setting_text(source, key);
  if (!text) return std::nullopt;
  auto value = SettingJson<T>::decode(*text);
  if (!value) {
    warn_undecodable_setting(key, value.error());
    return std::nullopt;
  }
  return std::move(*value);
}

// Stores an already encoded JSON text under `key` (one upsert, committed by itself outside a transaction).
[[nodiscard]] std::expected<ExecResult, DbError> upsert_setting(Connection& conn, std::string_view key,
                                                                std::string_view json);
[[nodiscard]] std::expected<ExecResult, DbError> upsert_setting(const DbPool& pool, std::string_view key,
                                                                std::string_view json);

// Encodes `value` and stores it; a value with no JSON form is refused with a Protocol error, nothing written.
template <class T, class Target>
[[nodiscard]] std::expected<ExecResult, DbError> set_setting(Target& target, std::string_view key, const T& value) {
  auto text = SettingJson<T>::encode(value);
  if (!text) return std::unexpected(DbError::protocol(text.error()));
  return upsert_setting(target, key, *text);
}

}  // namespace quillhaven_config::db
