#include "tables/json_record.hpp"

#include <set>
#include <vector>

namespace quillhaven_config::tables {

namespace {

std::string position_of(std::string_view text, std::size_t byte) {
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

// Nesting depth of arrays and objects, strings skipped.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_record_json(std::string_view text,
                                                             std::initializer_list<std::string_view> members) {
  using nlohmann::json;
  if (nesting_depth(text) > JSON_DEPTH_LIMIT) return std::unexpected("JSON nested too deeply");
  std::vector<std::set<std::string>> seen;
  bool repeated = false;
  auto track = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      seen.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      if (!seen.empty()) seen.pop_back();
    } else if (event == json::parse_event_t::key && !seen.empty()) {
      const auto& key = parsed.get_ref<const std::string&>();
      for (std::string_view member : members) {
        if (key == member && !seen.back().insert(key).second) repeated = true;
      }
    }
    return true;
  };
  try {
    json value = json::parse(text.begin(), text.end(), track);
    if (repeated) return std::unexpected("duplicate field");
    return value;
  } catch (const json::parse_error& e) {
    return std::unexpected("invalid JSON at " + position_of(text, e.byte == 0 ? 0 : e.byte - 1));
  } catch (const json::exception&) {
    return std::unexpected("invalid JSON");
  }
}

std::expected<std::string, std::string> dump_compact(const nlohmann::json& value) {
  try {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return std::unexpected("a text is not valid UTF-8");
  }
}

}  // namespace quillhaven_config::tables
