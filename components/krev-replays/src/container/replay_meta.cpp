#include "krev_replays/replay_meta.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace krev_replays {
namespace {

using nlohmann::json;

// Deeper nesting than this in metadata is hostile input, not a record.
constexpr int kMaxJsonDepth = 64;

struct FieldError {
  std::string text;
};

std::string fmt_missing(const char* key) { return std::string("missing field `") + key + "`"; }
std::string fmt_wrong(const char* key, const char* what) { return std::string("field `") + key + "` is not " + what; }

const json* find(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::string require_text(const json& obj, const char* key) {
  const json* v = find(obj, key);
  if (v == nullptr) throw FieldError{fmt_missing(key)};
  if (!v->is_string()) throw FieldError{fmt_wrong(key, "a string")};
  return v->get<std::string>();
}

std::optional<std::string> optional_text(const json& obj, const char* key) {
  const json* v = find(obj, key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_string()) throw FieldError{fmt_wrong(key, "a string")};
  return v->get<std::string>();
}

template <class T>
T integer(const json& obj, const char* key, bool required) {
  const json* v = find(obj, key);
  if (v == nullptr) {
    if (required) throw FieldError{fmt_missing(key)};
    return T{};
  }
  if (v->is_number_unsigned()) {
    if (const auto u = v->get<std::uint64_t>(); std::in_range<T>(u)) return static_cast<T>(u);
  } else if (v->is_number_integer()) {
    if (const auto s = v->get<std::int64_t>(); std::in_range<T>(s)) return static_cast<T>(s);
  }
  throw FieldError{fmt_wrong(key, "an integer in range")};
}

ReplayMeta parse_record(const json& doc) {
  if (!doc.is_object()) throw FieldError{"metadata is not a JSON object"};
  ReplayMeta meta;
  meta.clientVersionFromExe = require_text(doc, "clientVersionFromExe");
  meta.clientVersionFromXml = optional_text(doc, "clientVersionFromXml").value_or("");
  meta.dateTime = require_text(doc, "dateTime");
  meta.gameType = optional_text(doc, "gameType");
  meta.gameMode = integer<std::uint32_t>(doc, "gameMode", false);
  meta.duration = integer<std::uint32_t>(doc, "duration", false);
  meta.mapId = integer<std::uint32_t>(doc, "mapId", false);
  meta.mapName = require_text(doc, "mapName");
  meta.mapDisplayName = optional_text(doc, "mapDisplayName").value_or("");
  meta.scenario = optional_text(doc, "scenario").value_or("");
  meta.scenarioConfigId = integer<std::uint32_t>(doc, "scenarioConfigId", false);
  meta.matchGroup = optional_text(doc, "matchGroup");
  meta.playerName = require_text(doc, "playerName");
  const json* vehicles = find(doc, "vehicles");
  if (vehicles == nullptr) throw FieldError{fmt_missing("vehicles")};
  if (!vehicles->is_array()) throw FieldError{fmt_wrong("vehicles", "a list")};
  meta.vehicles.reserve(vehicles->size());
  for (const json& v : *vehicles) {
    if (!v.is_object()) throw FieldError{"vehicles: entry is not an object"};
    VehicleInfoMeta info;
    info.name = require_text(v, "name");
    info.shipId = integer<std::uint64_t>(v, "shipId", true);
    info.id = integer<std::int64_t>(v, "id", true);
    info.relation = integer<std::uint32_t>(v, "relation", true);
    meta.vehicles.push_back(std::move(info));
  }
  return meta;
}

}  // namespace

std::expected<ReplayMeta, ParseError> ReplayMeta::from_json(std::string_view text) {
  bool too_deep = false;
  json::parser_callback_t limit = [&](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth) {
      too_deep = true;
    }
    return !too_deep;
  };
  try {
    json doc = json::parse(text.begin(), text.end(), limit);
    if (too_deep) return std::unexpected(parse_errors::InvalidJson{"nesting too deep"});
    return parse_record(doc);
  } catch (const json::exception& e) {
    return std::unexpected(parse_errors::InvalidJson{e.what()});
  } catch (const FieldError& e) {
    return std::unexpected(parse_errors::InvalidJson{e.text});
  }
}

ReplayMetaRef ReplayMeta::as_ref() const {
  ReplayMetaRef r;
  r.clientVersionFromExe = clientVersionFromExe;
  r.clientVersionFromXml = clientVersionFromXml;
  r.dateTime = dateTime;
  if (gameType) r.gameType = *gameType;
  r.gameMode = gameMode;
  r.duration = duration;
  r.mapId = mapId;
  r.mapName = mapName;
  r.mapDisplayName = mapDisplayName;
  r.scenario = scenario;
  r.scenarioConfigId = scenarioConfigId;
  if (matchGroup) r.matchGroup = *matchGroup;
  r.playerName = playerName;
  r.vehicles = &vehicles;
  return r;
}

}  // namespace krev_replays
