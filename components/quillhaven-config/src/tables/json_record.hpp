#pragma once
// Strict reading of stored JSON records. Errors name the kind and position only, never the stored
// text, which may hold anything the user typed.

#include <nlohmann/json.hpp>

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quillhaven_config::tables {

inline constexpr std::size_t JSON_DEPTH_LIMIT = 64;

// Parses one JSON value (white space around it allowed). A member named in `members` that occurs
// twice in one object is an error; other repeated members keep their last value.
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_record_json(
    std::string_view text, std::initializer_list<std::string_view> members);

// Compact JSON with the settings escapes.
[[nodiscard]] std::expected<std::string, std::string> dump_compact(const nlohmann::json& value);

}  // namespace quillhaven_config::tables
