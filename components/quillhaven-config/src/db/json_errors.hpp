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

// True when `text` begins with one whole JSON value: after a failed parse of the whole text, the fault is
// then what follows that value.
inline bool starts_with_json_value(std::string_view text) {
  using Json = nlohmann::json;
  struct Discard : nlohmann::json_sax<Json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const Json::exception&) override { return false; }
  } discard;
  return Json::sax_parse(text, &discard, Json::input_format_t::json, /*strict=*/false);
}

// The cause of a failed parse of `text`: "trailing characters" when a whole value is followed by more than
// white space, else "invalid JSON".
inline std::string json_parse_fault(std::string_view text) {
  return starts_with_json_value(text) ? "trailing characters" : "invalid JSON";
}

inline std::string describe_json_error(const nlohmann::json::exception& error, std::string_view text) {
  if (const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&error)) {
    return json_parse_fault(text) + " at " + json_text_position(text, parse->byte == 0 ? 0 : parse->byte - 1);
  }
  return "invalid JSON value (error " + std::to_string(error.id) + ")";
}

}  // namespace quillhaven_config::db
