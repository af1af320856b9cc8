/*
 * Turns typed settings into JSON text and back, and keeps that text in the `settings` table, one
 * row per key. A decoder parses the whole text first and then insists on the JSON type of its
 * setting, so a wrong type comes back as an error and not as a converted value. The database
 * functions handle plain text and know nothing of those types. A failed read is logged and looks
 * like an absent setting, while a failed write returns its error to the caller.
 */
#include "quillhaven_config/db/queries.hpp"

#include "db/json_errors.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace quillhaven_config::db {
namespace {

using nlohmann::json;

constexpr std::string_view SELECT_SETTING = "SELECT value FROM settings WHERE key = ?1";
// SQLite accepts `ON CONFLICT(key)` only if `key` is a primary key or has a unique index. The
// value is ?2 in both places, so one bind serves the insert and the update.
constexpr std::string_view UPSERT_SETTING =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2";

// Turns the library's exceptions into error values, so that the decoders can pass them on with
// KREV_TRY. Empty text and text after the first value are parse errors too.
[[nodiscard]] std::expected<json, std::string> parse(std::string_view text) {
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    return std::unexpected(describe_json_error(e, text));
  }
}

[[nodiscard]] std::expected<std::string, std::string> dump(const json& value) {
  try {
    // Compact output with non-ASCII characters left as they are. The strict handler throws on
    // invalid UTF-8 instead of replacing bytes, so such a string ends as an error and is not
    // stored altered.
    return value.dump(-1, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception& e) {
    return std::unexpected(describe_json_error(e, {}));
  }
}

// Strips the four characters JSON counts as whitespace, since from_chars accepts none before a
// number. For "  1.5\n" the first kept index is 2 and the last is 4, which gives the three
// characters "1.5".
std::string_view trim_ws(std::string_view s) {
  const auto ws = " \t\n\r";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

std::expected<bool, std::string> SettingJson<bool>::decode(std::string_view text) {
  auto v = KREV_TRY(parse(text));
  if (!v.is_boolean()) return std::unexpected("invalid type: expected a boolean");
  return v.get<bool>();
}
std::expected<std::string, std::string> SettingJson<bool>::encode(bool value) { return value ? "true" : "false"; }

std::expected<std::string, std::string> SettingJson<std::string>::decode(std::string_view text) {
  auto v = KREV_TRY(parse(text));
  if (!v.is_string()) return std::unexpected("invalid type: expected a string");
  return v.get<std::string>();
}
std::expected<std::string, std::string> SettingJson<std::string>::encode(const std::string& value) {
  return dump(json(value));
}

// A JSON null is a successful result holding no string, which differs from the error returned for
// a number or for broken text.
std::expected<std::optional<std::string>, std::string> SettingJson<std::optional<std::string>>::decode(
    std::string_view text) {
  auto v = KREV_TRY(parse(text));
  if (v.is_null()) return std::optional<std::string>();
  if (!v.is_string()) return std::unexpected("invalid type: expected a string or null");
  return std::optional<std::string>(v.get<std::string>());
}
// No string becomes the bare word null, while a string that reads "null" goes through dump and
// gets quotes, so the two stay distinct when decoded.
std::expected<std::string, std::string> SettingJson<std::optional<std::string>>::encode(
    const std::optional<std::string>& value) {
  return value ? dump(json(*value)) : std::string("null");
}

// Accepts 5 but refuses -1, 5.0 and numbers above 18446744073709551615, as the parser holds none
// of those as unsigned integers.
std::expected<std::uint64_t, std::string> SettingJson<std::uint64_t>::decode(std::string_view text) {
  auto v = KREV_TRY(parse(text));
  // A number written with a fraction or exponent parses as a float even when its value is whole.
  if (!v.is_number_unsigned()) return std::unexpected("invalid type: expected an unsigned 64-bit integer");
  return v.get<std::uint64_t>();
}
std::expected<std::string, std::string> SettingJson<std::uint64_t>::encode(std::uint64_t value) {
  return std::to_string(value);
}

std::expected<float, std::string> SettingJson<float>::decode(std::string_view text) {
  auto v = KREV_TRY(parse(text));
  if (!v.is_number()) return std::unexpected("invalid type: expected a number");
  // Round the decimal text straight to float; going through double would round twice.
  const auto digits = trim_ws(text);
  float out = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  // A number such as 1e39 fits a double, so it passes the parser, but it exceeds the largest float
  // and is refused here.
  if (ec == std::errc::result_out_of_range) return std::unexpected("number out of range for a 32-bit float");
  // If from_chars did not take the whole trimmed text as one number, the value the JSON parser
  // already read is narrowed instead.
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return static_cast<float>(v.get<double>());
  return out;
}
std::expected<std::string, std::string> SettingJson<float>::encode(float value) {
  // JSON has no spelling for NaN or the infinities.
  if (!std::isfinite(value)) return std::string("null");
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string out(buf, ptr);
  // to_chars writes the shortest text that reads back as the same float, so 1.0f comes out as "1"
  // and becomes "1.0" here. Text with a point or an exponent, such as "0.1" or "1e+10", is already
  // a JSON float and stays as it is.
  if (out.find_first_of(".eE") == std::string::npos) out += ".0";
  return out;
}

// Returns none both for a key without a row and for a database failure; only the log tells them
// apart, because `fail` warns and the missing row does not.
std::optional<std::string> read_setting_text(Connection& conn, std::string_view key) {
  auto fail = [&](const DbError& e) {
    krev_core::logging::get("quillhaven_config::queries")
        ->warn("Failed to read setting '{}' from DB: {}", key, e.to_string());
    return std::optional<std::string>();
  };
  auto stmt = conn.prepare(SELECT_SETTING);
  if (!stmt) return fail(stmt.error());
  stmt->bind(1, key);
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return std::nullopt;
  // The type is tested before the text is read, because SQLite would otherwise convert a number or
  // blob to text without complaint.
  if (stmt->column_type(0) != ColumnType::Text)
    return fail(DbError::column_decode("value", "mismatched types; expected TEXT"));
  // The text belongs to the statement, which ends with this function, so it is copied out.
  return std::string(stmt->column_text(0));
}

// Holds the pooled connection until the other overload has returned its own copy of the text.
// Failing to get a connection is logged and reads as none, like the other failures.
std::optional<std::string> read_setting_text(const DbPool& pool, std::string_view key) {
  auto conn = pool.acquire();
  if (!conn) {
    krev_core::logging::get("quillhaven_config::queries")
        ->warn("Failed to read setting '{}' from DB: {}", key, conn.error().to_string());
    return std::nullopt;
  }
  return read_setting_text(**conn, key);
}

void warn_undecodable_setting(std::string_view key, std::string_view error) {
  krev_core::logging::get("quillhaven_config::queries")->warn("Failed to deserialize setting '{}': {}", key, error);
}

// Stores the text as given, with no check that it is JSON, so a caller should pass what an encoder
// returned.
std::expected<ExecResult, DbError> upsert_setting(Connection& conn, std::string_view key, std::string_view json_text) {
  auto stmt = KREV_TRY(conn.prepare(UPSERT_SETTING));
  stmt.bind(1, key).bind(2, json_text);
  return stmt.execute();
}

std::expected<ExecResult, DbError> upsert_setting(const DbPool& pool, std::string_view key,
                                                  std::string_view json_text) {
  return pool.with_connection([&](Connection& conn) { return upsert_setting(conn, key, json_text); });
}

}  // namespace quillhaven_config::db
