#include "tables/json_record.hpp"

#include "krev_core/json_depth.hpp"

#include "db/json_errors.hpp"

#include <set>
#include <vector>

namespace quillhaven_config::tables {

std::expected<nlohmann::json, std::string> parse_record_json(std::string_view text,
                                                             std::initializer_list<std::string_view> members) {
  using nlohmann::json;
  if (!krev_core::json_nesting_within(text, JSON_DEPTH_LIMIT)) return std::unexpected("JSON nested too deeply");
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
    return std::unexpected(db::describe_json_error(e, text));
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
