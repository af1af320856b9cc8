#include "db/json_errors.hpp"
#include "quillhaven_config/settings/codecs.hpp"

#include "json_forms.hpp"
#include "krev_core/try.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace quillhaven_config::settings {
namespace {

template <class E>
struct Names;

#define QH_NAMES(E, ...)                                                         \
  template <>                                                                    \
  struct Names<E> {                                                              \
    static constexpr auto list = std::to_array<std::string_view>({__VA_ARGS__}); \
  }

QH_NAMES(DataSharingMode, "off", "build_data", "replays");
QH_NAMES(Theme, "System", "Dark", "Light");
QH_NAMES(CodeIntegrityMode, "automatic", "always", "never");
QH_NAMES(DivisionFilter, "All", "SoloOnly", "DivOnly");
QH_NAMES(WindowKind, "Main", "ReplayRenderer", "TacticsBoard", "ArmorViewer");
QH_NAMES(ReplaySortColumn, "Name", "BaseXp", "RawXp", "ShipName", "ShipClass", "Kills", "ObservedDamage",
         "ActualDamage", "SpottingDamage", "PotentialDamage", "Hits", "Heals", "TimeLived", "Fires", "Floods",
         "Citadels", "Crits", "ReceivedDamage", "DistanceTraveled", "PersonalRating");
QH_NAMES(SortOrder, "Asc", "Desc");
QH_NAMES(WinRateMode, "Overall", "Ship");
QH_NAMES(CurrentMatchViewMode, "Compact", "Detailed");
QH_NAMES(TimePeriod, "LastHour", "LastSixHours", "LastDay", "LastWeek", "LastMonth", "AllTime");
QH_NAMES(SortedBy::Field, "Name", "Clan", "LastEncountered", "TimesEncountered", "TimesEncounteredInTimeRange");
QH_NAMES(ClanSortedBy::Field, "Clan", "Members", "Matches", "MatchesInRange", "Sightings", "LastSeen");
QH_NAMES(ReplayExportFormat, "Json", "Cbor", "Csv");
QH_NAMES(ReplayGrouping, "Date", "Ship", "None");
#undef QH_NAMES

template <class E>
std::string_view enum_name(E value) {
  return Names<E>::list.at(static_cast<std::size_t>(value));
}

template <class E>
std::optional<E> enum_from_name(std::string_view name) {
  const auto& list = Names<E>::list;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == name) return static_cast<E>(i);
  return std::nullopt;
}

template <class E>
[[nodiscard]] std::expected<E, std::string> enum_from_json(const detail::Json& json, bool object_form) {
  if (json.is_string()) {
    if (auto e = enum_from_name<E>(json.get_ref<const std::string&>())) return *e;
    return std::unexpected("unknown variant");
  }
  if (object_form && json.is_object() && json.size() == 1 && json.begin().value().is_null()) {
    if (auto e = enum_from_name<E>(json.begin().key())) return *e;
    return std::unexpected("unknown variant");
  }
  return std::unexpected("invalid type: expected a variant name");
}

template <class E>
[[nodiscard]] std::expected<E, std::string> decode_enum(std::string_view text, bool object_form) {
  auto json = KREV_TRY(detail::parse(text));
  return enum_from_json<E>(json, object_form);
}

// Variant names need no escaping. Built by appending: g++ 12 at -O3 warns falsely on `"\"" + std::string`.
std::string quoted(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  out += name;
  out += '"';
  return out;
}

// {"key":"value"}
std::string one_member(std::string_view key, std::string_view value) {
  std::string out = "{";
  out += quoted(key);
  out += ':';
  out += quoted(value);
  out += '}';
  return out;
}

template <class E>
std::string encode_enum(E value) {
  return quoted(enum_name(value));
}

// {"Variant":"Asc"} for the player tracker's sorts.
template <class S>
[[nodiscard]] std::expected<S, std::string> decode_field_sort(std::string_view text) {
  auto json = KREV_TRY(detail::parse(text));
  if (!json.is_object() || json.size() != 1) return std::unexpected("expected an object with one member");
  auto field = enum_from_name<typename S::Field>(json.begin().key());
  if (!field) return std::unexpected("unknown variant");
  auto order = KREV_TRY(enum_from_json<SortOrder>(json.begin().value(), false));
  return S{*field, order};
}

template <class S>
std::string encode_field_sort(const S& sort) {
  return one_member(enum_name(sort.field), enum_name(sort.order));
}

using detail::Json;

// Typed member readers: absent members keep the record's default; a member of the wrong type fails.
struct ObjectReader {
  const Json& json;
  std::string error;

  template <class T>
  void read(const char* name, T& out) {
    if (!error.empty()) return;
    auto it = json.find(name);
    if (it == json.end()) return;
    if (auto r = get<T>(*it)) {
      out = std::move(*r);
    } else {
      error = std::string("member \"") + name + "\": " + r.error();
    }
  }

  template <class T>
  [[nodiscard]] static std::expected<T, std::string> get(const Json& v) {
    if constexpr (std::is_same_v<T, bool>) {
      if (v.is_boolean()) return v.get<bool>();
      return std::unexpected("expected a boolean");
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (v.is_string()) return v.get<std::string>();
      return std::unexpected("expected a string");
    } else if constexpr (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>) {
      if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<T>::max())
        return static_cast<T>(v.get<std::uint64_t>());
      return std::unexpected("expected an unsigned integer in range");
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
      if (!v.is_array()) return std::unexpected("expected an array");
      std::vector<std::string> out;
      for (const auto& e : v) {
        if (!e.is_string()) return std::unexpected("expected an array of strings");
        out.push_back(e.get<std::string>());
      }
      return out;
    } else {
      return enum_from_json<T>(v, false);
    }
  }
};

[[nodiscard]] std::expected<std::array<float, 2>, std::string> float_pair(const Json& v) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
    return std::unexpected("expected an array of two numbers");
  return std::array<float, 2>{v[0].get<float>(), v[1].get<float>()};
}

Json float_pair_json(const std::optional<std::array<float, 2>>& pair) {
  // A pair with a non-finite element is dropped whole: null is what the reader accepts back.
  if (!pair || !std::isfinite((*pair)[0]) || !std::isfinite((*pair)[1])) return nullptr;
  return Json::array({(*pair)[0], (*pair)[1]});
}

}  // namespace

std::string_view name_of(DataSharingMode v) { return enum_name(v); }
std::string_view name_of(Theme v) { return enum_name(v); }
std::string_view name_of(CodeIntegrityMode v) { return enum_name(v); }
std::string_view name_of(DivisionFilter v) { return enum_name(v); }
std::string_view name_of(WindowKind v) { return enum_name(v); }
std::string_view name_of(ReplaySortColumn v) { return enum_name(v); }
std::string_view name_of(SortOrder v) { return enum_name(v); }
std::string_view name_of(WinRateMode v) { return enum_name(v); }
std::string_view name_of(CurrentMatchViewMode v) { return enum_name(v); }
std::string_view name_of(TimePeriod v) { return enum_name(v); }
std::string_view name_of(SortedBy::Field v) { return enum_name(v); }
std::string_view name_of(ClanSortedBy::Field v) { return enum_name(v); }

namespace detail {

std::expected<Json, std::string> parse(std::string_view text, bool with_position) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    if (!with_position) return std::unexpected(db::json_parse_fault(text));
    return std::unexpected(db::describe_json_error(e, text));
  }
}

std::expected<std::string, std::string> dump(const Json& value) {
  try {
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception&) {
    // The library's message quotes the offending bytes.
    return std::unexpected("text contains invalid UTF-8 characters");
  }
}

std::expected<Token, std::string> token_from_json(const Json& json) {
  if (!json.is_object()) return std::unexpected("expected a token object");
  Token token;
  ObjectReader r{json, {}};
  for (const char* required : {"username", "user_id", "client_id", "oauth_token"})
    if (!json.contains(required)) return std::unexpected(std::string("missing member \"") + required + "\"");
  r.read("username", token.username);
  r.read("user_id", token.user_id);
  r.read("client_id", token.client_id);
  r.read("oauth_token", token.oauth_token);
  if (!r.error.empty()) return std::unexpected(r.error);
  return token;
}

Json token_to_json(const Token& token) {
  Json j = Json::object();
  j["username"] = token.username;
  j["user_id"] = token.user_id;
  j["client_id"] = token.client_id;
  j["oauth_token"] = token.oauth_token;
  return j;
}

std::expected<ReplaySettings, std::string> replay_settings_from_json(const Json& json, const MemberReader& credential) {
  if (!json.is_object()) return std::unexpected("expected a replay settings object");
  ReplaySettings s;
  ObjectReader r{json, {}};
  r.read("show_entity_id", s.show_entity_id);
  r.read("show_observed_damage", s.show_observed_damage);
  r.read("show_raw_xp", s.show_raw_xp);
  r.read("show_heals", s.show_heals);
  r.read("show_received_damage", s.show_received_damage);
  r.read("show_distance_traveled", s.show_distance_traveled);
  r.read("auto_export_data", s.auto_export_data);
  r.read("auto_export_path", s.auto_export_path);
  r.read("auto_export_format", s.auto_export_format);
  r.read("grouping", s.grouping);
  r.read("listing_collapsed", s.listing_collapsed);
  r.read("enable_replay_previews", s.enable_replay_previews);
  r.read("discord_auto_post", s.discord_auto_post);
  r.read("discord_render_dir", s.discord_render_dir);
  r.read("discord_video_speed", s.discord_video_speed);
  r.read("discord_clan_only", s.discord_clan_only);
  r.read("clan_upload_enabled", s.clan_upload_enabled);
  if (!r.error.empty()) return std::unexpected(r.error);
  for (auto [name, field] :
       {std::pair{"discord_webhook_url", &s.discord_webhook_url}, std::pair{"clan_upload_code", &s.clan_upload_code}}) {
    auto it = json.find(name);
    if (it == json.end()) continue;
    auto value = credential(name, *it);
    if (!value) return std::unexpected(std::string("member \"") + name + "\": " + value.error());
    *field = std::move(*value);
  }
  return s;
}

std::expected<Json, std::string> replay_settings_to_json(const ReplaySettings& s, const MemberWriter& credential) {
  auto webhook = KREV_TRY(credential("discord_webhook_url", s.discord_webhook_url));
  auto code = KREV_TRY(credential("clan_upload_code", s.clan_upload_code));
  Json j = Json::object();
  j["show_entity_id"] = s.show_entity_id;
  j["show_observed_damage"] = s.show_observed_damage;
  j["show_raw_xp"] = s.show_raw_xp;
  j["show_heals"] = s.show_heals;
  j["show_received_damage"] = s.show_received_damage;
  j["show_distance_traveled"] = s.show_distance_traveled;
  j["auto_export_data"] = s.auto_export_data;
  j["auto_export_path"] = s.auto_export_path;
  j["auto_export_format"] = enum_name(s.auto_export_format);
  j["grouping"] = enum_name(s.grouping);
  j["listing_collapsed"] = s.listing_collapsed;
  j["enable_replay_previews"] = s.enable_replay_previews;
  j["discord_webhook_url"] = std::move(webhook);
  j["discord_auto_post"] = s.discord_auto_post;
  j["discord_render_dir"] = s.discord_render_dir;
  j["discord_video_speed"] = s.discord_video_speed;
  j["discord_clan_only"] = s.discord_clan_only;
  j["clan_upload_enabled"] = s.clan_upload_enabled;
  j["clan_upload_code"] = std::move(code);
  return j;
}

}  // namespace detail
}  // namespace quillhaven_config::settings

namespace quillhaven_config::db {

using namespace settings;
using settings::detail::Json;

namespace {

[[nodiscard]] std::expected<std::string, std::string> plain_member(std::string_view, const Json& v) {
  if (!v.is_string()) return std::unexpected("expected a string");
  return v.get<std::string>();
}
[[nodiscard]] std::expected<Json, std::string> plain_member_json(std::string_view, const std::string& plain) {
  return Json(plain);
}

}  // namespace

#define QH_ENUM_JSON(T, OBJECT_FORM)                                               \
  std::expected<T, std::string> SettingJson<T>::decode(std::string_view text) {    \
    return settings::decode_enum<T>(text, OBJECT_FORM);                            \
  }                                                                                \
  std::expected<std::string, std::string> SettingJson<T>::encode(const T& value) { \
    return settings::encode_enum(value);                                           \
  }

QH_ENUM_JSON(settings::DataSharingMode, true)
QH_ENUM_JSON(settings::Theme, true)
QH_ENUM_JSON(settings::CodeIntegrityMode, true)
QH_ENUM_JSON(settings::DivisionFilter, true)
QH_ENUM_JSON(settings::WinRateMode, false)
QH_ENUM_JSON(settings::CurrentMatchViewMode, false)
QH_ENUM_JSON(settings::TimePeriod, false)
#undef QH_ENUM_JSON

std::expected<SortedBy, std::string> SettingJson<SortedBy>::decode(std::string_view text) {
  return settings::decode_field_sort<SortedBy>(text);
}
std::expected<std::string, std::string> SettingJson<SortedBy>::encode(const SortedBy& v) {
  return settings::encode_field_sort(v);
}
std::expected<ClanSortedBy, std::string> SettingJson<ClanSortedBy>::decode(std::string_view text) {
  return settings::decode_field_sort<ClanSortedBy>(text);
}
std::expected<std::string, std::string> SettingJson<ClanSortedBy>::encode(const ClanSortedBy& v) {
  return settings::encode_field_sort(v);
}

std::expected<ReplaySort, std::string> SettingJson<ReplaySort>::decode(std::string_view text) {
  auto json = KREV_TRY(settings::detail::parse(text));
  if (!json.is_object() || json.size() != 1) return std::unexpected("expected an object with one member");
  auto order = settings::enum_from_name<SortOrder>(json.begin().key());
  if (!order) return std::unexpected("unknown variant");
  auto column = KREV_TRY(settings::enum_from_json<ReplaySortColumn>(json.begin().value(), false));
  return ReplaySort{*order, column};
}
std::expected<std::string, std::string> SettingJson<ReplaySort>::encode(const ReplaySort& v) {
  return settings::one_member(name_of(v.order), name_of(v.column));
}

std::expected<std::filesystem::path, std::string> SettingJson<std::filesystem::path>::decode(std::string_view text) {
  auto s = KREV_TRY(SettingJson<std::string>::decode(text));
  return std::filesystem::path(s);
}
std::expected<std::string, std::string> SettingJson<std::filesystem::path>::encode(const std::filesystem::path& v) {
  auto text = settings::detail::dump(Json(v.string()));
  if (!text) return std::unexpected("path contains invalid UTF-8 characters");
  return text;
}

std::expected<std::set<std::string>, std::string> SettingJson<std::set<std::string>>::decode(std::string_view text) {
  auto json = KREV_TRY(settings::detail::parse(text));
  auto list = KREV_TRY(settings::ObjectReader::get<std::vector<std::string>>(json));
  return std::set<std::string>(list.begin(), list.end());
}
std::expected<std::string, std::string> SettingJson<std::set<std::string>>::encode(const std::set<std::string>& v) {
  return settings::detail::dump(Json(v));
}

std::expected<Token, std::string> SettingJson<Token>::decode(std::string_view text) {
  auto json = KREV_TRY(settings::detail::parse(text, false));
  return settings::detail::token_from_json(json);
}
std::expected<std::string, std::string> SettingJson<Token>::encode(const Token& v) {
  return settings::detail::dump(settings::detail::token_to_json(v));
}

std::expected<std::optional<Token>, std::string> SettingJson<std::optional<Token>>::decode(std::string_view text) {
  auto json = KREV_TRY(settings::detail::parse(text, false));
  if (json.is_null()) return std::optional<Token>();
  auto token = KREV_TRY(settings::detail::token_from_json(json));
  return std::optional<Token>(std::move(token));
}
std::expected<std::string, std::string> SettingJson<std::optional<Token>>::encode(const std::optional<Token>& v) {
  if (!v) return std::string("null");
  return SettingJson<Token>::encode(*v);
}

std::expected<ReplaySettings, std::string> SettingJson<ReplaySettings>::decode(std::string_view text) {
  auto json = KREV_TRY(settings::detail::parse(text, false));
  return settings::detail::replay_settings_from_json(json, plain_member);
}
std::expected<std::string, std::string> SettingJson<ReplaySettings>::encode(const ReplaySettings& v) {
  auto json = KREV_TRY(settings::detail::replay_settings_to_json(v, plain_member_json));
  return settings::detail::dump(json);
}

std::expected<SearchSettings, std::string> SettingJson<SearchSettings>::decode(std::string_view text) {
  auto json = KREV_TRY(settings::detail::parse(text));
  if (!json.is_object()) return std::unexpected("expected a search settings object");
  SearchSettings s;
  settings::ObjectReader r{json, {}};
  r.read("query", s.query);
  r.read("history", s.history);
  r.read("columns", s.columns);
  if (!r.error.empty()) return std::unexpected(r.error);
  for (const auto& column : s.columns) {
    if (std::find(SearchSettings::ALL_COLUMNS.begin(), SearchSettings::ALL_COLUMNS.end(), column) ==
        SearchSettings::ALL_COLUMNS.end())
      return std::unexpected("member \"columns\": unknown column");
  }
  if (auto it = json.find("saved"); it != json.end()) {
    if (!it->is_array()) return std::unexpected("member \"saved\": expected an array");
    for (const auto& e : *it) {
      if (!e.is_object() || !e.contains("name") || !e.contains("query") || !e["name"].is_string() ||
          !e["query"].is_string())
        return std::unexpected("member \"saved\": expected objects with \"name\" and \"query\"");
      s.saved.push_back({e["name"].get<std::string>(), e["query"].get<std::string>()});
    }
  }
  if (auto it = json.find("sort"); it != json.end()) {
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_string() || !(*it)[1].is_string())
      return std::unexpected("member \"sort\": expected a column and a direction");
    const auto dir = (*it)[1].get<std::string>();
    if (dir != "Ascending" && dir != "Descending") return std::unexpected("member \"sort\": unknown direction");
    s.sort_column = (*it)[0].get<std::string>();
    s.sort_descending = dir == "Descending";
  }
  if (auto it = json.find("op_prefs"); it != json.end()) {
    if (!it->is_object()) return std::unexpected("member \"op_prefs\": expected an object");
    for (const auto& [field, op] : it->items()) {
      if (!op.is_string()) return std::unexpected("member \"op_prefs\": expected operator texts");
      s.op_prefs[field] = op.get<std::string>();
    }
  }
  return s;
}
std::expected<std::string, std::string> SettingJson<SearchSettings>::encode(const SearchSettings& s) {
  Json j = Json::object();
  j["query"] = s.query;
  Json saved = Json::array();
  for (const auto& e : s.saved) {
    Json o = Json::object();
    o["name"] = e.name;
    o["query"] = e.query;
    saved.push_back(std::move(o));
  }
  j["saved"] = std::move(saved);
  j["history"] = s.history;
  j["columns"] = s.columns;
  j["sort"] = Json::array({s.sort_column, s.sort_descending ? "Descending" : "Ascending"});
  Json prefs = Json::object();
  for (const auto& [field, op] : s.op_prefs) prefs[field] = op;
  j["op_prefs"] = std::move(prefs);
  return settings::detail::dump(j);
}

std::expected<WindowSizes, std::string> SettingJson<WindowSizes>::decode(std::string_view text) {
  auto json = KREV_TRY(settings::detail::parse(text));
  if (!json.is_object()) return std::unexpected("expected an object of windows");
  WindowSizes out;
  for (const auto& [name, value] : json.items()) {
    auto kind = settings::enum_from_name<WindowKind>(name);
    if (!kind) return std::unexpected("unknown window kind");
    if (!value.is_object()) return std::unexpected("expected window settings objects");
    WindowSettings w;
    settings::ObjectReader r{value, {}};
    r.read("fullscreen", w.fullscreen);
    r.read("maximized", w.maximized);
    if (!r.error.empty()) return std::unexpected(r.error);
    for (auto [member, field] : {std::pair{"inner_size_points", &w.inner_size_points},
                                 std::pair{"outer_position_pixels", &w.outer_position_pixels}}) {
      auto it = value.find(member);
      if (it == value.end() || it->is_null()) continue;
      auto pair = settings::float_pair(*it);
      if (!pair) return std::unexpected(std::string("member \"") + member + "\": " + pair.error());
      *field = *pair;
    }
    out[*kind] = w;
  }
  return out;
}
std::expected<std::string, std::string> SettingJson<WindowSizes>::encode(const WindowSizes& sizes) {
  Json j = Json::object();
  for (const auto& [kind, w] : sizes) {
    Json o = Json::object();
    o["inner_size_points"] = settings::float_pair_json(w.inner_size_points);
    o["outer_position_pixels"] = settings::float_pair_json(w.outer_position_pixels);
    o["fullscreen"] = w.fullscreen;
    o["maximized"] = w.maximized;
    j[std::string(name_of(kind))] = std::move(o);
  }
  return settings::detail::dump(j);
}

}  // namespace quillhaven_config::db
