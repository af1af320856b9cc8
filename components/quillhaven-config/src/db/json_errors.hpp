#pragma once
// Texts for JSON failures that never quote the input: stored values may hold credentials, so a
// failure names only its kind and where it happened.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace quillhaven_config::db {

// "line L column C" of a byte offset into `text`.
inline std::string json_text_position(std::string_view text, std::size_t byte) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + " column " + std::to_string(column);
}

inline std::string describe_json_error(const nlohmann::json::exception& error, std::string_view text) {
  if (const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&error)) {
    return "invalid JSON at " + json_text_position(text, parse->byte == 0 ? 0 : parse->byte - 1);
  }
  return "invalid JSON value (error " + std::to_string(error.id) + ")";
}

}  // namespace quillhaven_config::db
