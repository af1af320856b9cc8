/*
 * Converts settings values between their C++ types and the JSON text they are stored as. Decoding
 * goes from text through stored::parse to a stored::Value tree, then through typed readers that
 * give the value or an error string, which KREV_TRY hands up. Encoding builds the text with
 * stored::Writer, or by plain appending where table names are the only content. The SettingJson
 * members near the end are the entry points and lean on the helpers before them. Token and
 * ReplaySettings take a callback for their credential members, so the caller decides what form
 * those have in the text.
 */
#include "quillhaven_config/settings/codecs.hpp"

#include "json_forms.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven_config/query/vocabulary.hpp"

#include <spdlog/spdlog.h>
#include "quillhaven_config/settings/stored_json.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace quillhaven_config::settings {
namespace {

// Declared but not defined, so using an enum that has no name table stops at compile time.
template <class E>
struct Names;

// A name's position in the list is the numeric value of its enumerator, so a list must follow its
// enum's order, counted from zero without gaps. The names are also the stored spelling: changing
// one makes text written with the old name unreadable, and reordering a list ties stored names to
// other enumerators.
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
// "Clan" is index 1 here and index 0 in the clan table below, so the two Field types must not be
// mixed by number.
QH_NAMES(SortedBy::Field, "Name", "Clan", "LastEncountered", "TimesEncountered", "TimesEncounteredInTimeRange");
QH_NAMES(ClanSortedBy::Field, "Clan", "Members", "Matches", "MatchesInRange", "Sightings", "LastSeen");
QH_NAMES(ReplayExportFormat, "Json", "Cbor", "Csv");
QH_NAMES(PlayerTrackerSubTab, "Historical", "CurrentMatch", "Clans");
QH_NAMES(ReplayGrouping, "Date", "Ship", "None");
#undef QH_NAMES

// at() checks the range, so a value outside the table throws std::out_of_range instead of reading
// past the end. The view points into static storage and stays valid for the whole run. For Theme,
// value 1 gives "Dark".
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

// read_variant yields an index into the name table, which the cast turns into the enumerator:
// "Light" is index 2 and so becomes the third Theme.
template <class E>
[[nodiscard]] std::expected<E, std::string> enum_from_value(const stored::Value& v, std::string_view type) {
  return static_cast<E>(KREV_TRY(stored::read_variant(v, Names<E>::list, type)));
}

// For names that are already plain strings, such as the key of an object member, where there is no
// stored::Value to hand to enum_from_value.
template <class E>
[[nodiscard]] std::expected<E, std::string> enum_from_name_or_error(std::string_view name) {
  return static_cast<E>(KREV_TRY(stored::variant_from_name(name, Names<E>::list)));
}

// Malformed JSON and an unacceptable value both come back as the error string, so a caller sees
// one kind of failure.
template <class E>
[[nodiscard]] std::expected<E, std::string> decode_enum(std::string_view text, std::string_view type) {
  auto v = KREV_TRY(stored::parse(text));
  return enum_from_value<E>(v, type);
}

// Variant names need no escaping. Built by appending: g++ 12 at -O3 warns falsely on `"\"" + std::string`.
std::string quoted(std::string_view name) {
  std::string out;
  // Two more bytes for the quotes, so the appends below do not reallocate.
  out.reserve(name.size() + 2);
  out += '"';
  out += name;
  out += '"';
  return out;
}

// {"key":"value"}
std::string one_member(std::string_view key, std::string_view value) {
  // Neither part is escaped, so both must be names from the tables; free text has to go through
  // stored::Writer instead.
  std::string out = "{";
  out += quoted(key);
  out += ':';
  out += quoted(value);
  out += '}';
  return out;
}

// Gives a complete JSON document, a bare string with its quotes, which decode_enum reads back.
template <class E>
std::string encode_enum(E value) {
  return quoted(enum_name(value));
}

// A variant that carries a value: an object with exactly one member, named after the variant. A bare name
// is refused: it is a unit variant where one with content is expected.
template <class Outer, class Inner>
[[nodiscard]] std::expected<std::pair<Outer, Inner>, std::string> read_carrying_variant(const stored::Value& v,
                                                                                        std::string_view type,
                                                                                        std::string_view inner_type) {
  if (v.is_string()) {
    // The name is looked up first so that a misspelt variant is reported as such; only a known one
    // gets the message about its missing content.
    if (auto name = enum_from_name_or_error<Outer>(v.text); !name) return std::unexpected(name.error());
    return std::unexpected("invalid type: unit variant, expected newtype variant");
  }
  if (!v.is_object()) return std::unexpected("invalid type: expected " + std::string(type));
  // Refuses {} as well as objects with two or more members, which also makes the front() calls
  // below valid.
  if (v.members.size() != 1) return std::unexpected("invalid length: expected one member for " + std::string(type));
  // The key is resolved before the value, so when both are wrong the error is about the key.
  auto outer = KREV_TRY(enum_from_name_or_error<Outer>(v.members.front().first));
  auto inner = KREV_TRY(enum_from_value<Inner>(v.members.front().second, inner_type));
  return std::pair{outer, inner};
}

// {"Variant":"Asc"} for the player tracker's sorts.
template <class S>
[[nodiscard]] std::expected<S, std::string> decode_field_sort(std::string_view text, std::string_view type) {
  auto v = KREV_TRY(stored::parse(text));
  // The inner parentheses are needed: without them the preprocessor would split the macro argument
  // at the comma between the template arguments. For SortedBy, {"LastEncountered":"Desc"} gives
  // field index 2 and order index 1.
  auto [field, order] = KREV_TRY((read_carrying_variant<typename S::Field, SortOrder>(v, type, "enum SortOrder")));
  return S{field, order};
}

// Writes the field as the key and the order as the value, the nesting that decode_field_sort
// expects.
template <class S>
std::string encode_field_sort(const S& sort) {
  return one_member(enum_name(sort.field), enum_name(sort.order));
}

// Two layers of result: the expected carries a wrong type, while the empty optional is a valid
// answer that stands for a stored null.
[[nodiscard]] std::expected<std::optional<std::array<float, 2>>, std::string> float_pair(const stored::Value& v,
                                                                                         std::string_view what) {
  if (v.is_null()) return std::nullopt;
  // The size is checked before the items are indexed, so [1] and [1,2,3] are errors rather than
  // being padded or cut.
  if (!v.is_array() || v.items.size() != 2)
    return std::unexpected("invalid type for `" + std::string(what) + "`: expected null or an array of two numbers");
  const auto a = KREV_TRY(stored::read_f64(v.items[0], what));
  const auto b = KREV_TRY(stored::read_f64(v.items[1], what));
  // Numbers are read as doubles and narrowed here, because the settings hold floats.
  return std::array<float, 2>{static_cast<float>(a), static_cast<float>(b)};
}

void write_float_pair(stored::Writer& w, const std::optional<std::array<float, 2>>& pair) {
  // A pair with a non-finite element is dropped whole: null is what the reader accepts back.
  if (!pair || !std::isfinite((*pair)[0]) || !std::isfinite((*pair)[1])) {
    // For example, a pair of 800 and infinity is written as null and not as [800,null], which
    // float_pair would not take as two numbers.
    w.null();
    return;
  }
  w.begin_array().f32((*pair)[0]).f32((*pair)[1]).end_array();
}

// The position of an entry is the index that token_from_value switches on, so both must change
// together. The flag marks a key as required.
constexpr stored::Field TOKEN_FIELDS[] = {
    {"username", true}, {"user_id", true}, {"client_id", true}, {"oauth_token", true}};

// Only the first two keys are required.
constexpr auto REPLAY_SETTINGS_FIELDS = [] {
  // Built from FIELD_NAMES rather than typed out again, so an index from field_from_name always
  // refers to the same key in this table.
  std::array<stored::Field, ReplaySettings::FIELD_COUNT> fields{};
  // Indexes 0 and 1 are the slots that replay_settings_from_value maps to show_entity_id and
  // show_observed_damage.
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = {ReplaySettings::FIELD_NAMES[i], i < 2};
  return fields;
}();

// The order here is the case order of the switch in the SearchSettings decoder; inserting an entry
// in the middle shifts the cases after it.
constexpr stored::Field SEARCH_FIELDS[] = {{"query"}, {"saved"}, {"history"}, {"columns"}, {"sort"}, {"op_prefs"}};
constexpr stored::Field SAVED_SEARCH_FIELDS[] = {{"name", true}, {"query", true}};
// The decoder tests for index 1, so "Descending" must stay second. The encoder spells both words
// out itself and has to match them.
constexpr std::string_view SORT_DIRECTIONS[] = {"Ascending", "Descending"};
// window_settings switches on these positions: the first two are number pairs and the last two are
// flags.
constexpr stored::Field WINDOW_FIELDS[] = {
    {"inner_size_points"}, {"outer_position_pixels"}, {"fullscreen"}, {"maximized"}};

// Compares against the query vocabulary itself instead of a list kept here, so an operator counted
// there is accepted without a change in this function.
bool is_query_operator(std::string_view name) {
  for (std::size_t i = 0; i < query::QUERY_OP_COUNT; ++i)
    if (query::query_op_name(static_cast<query::QueryOp>(i)) == name) return true;
  return false;
}

// Validates the name against the table but returns the text, because SearchSettings keeps its
// columns by name and not by index.
[[nodiscard]] std::expected<std::string, std::string> search_column(const stored::Value& v) {
  const auto index = KREV_TRY(stored::read_variant(v, SearchSettings::ALL_COLUMN_NAMES, "enum SearchColumn"));
  return std::string(SearchSettings::ALL_COLUMN_NAMES[index]);
}

// Both keys are flagged as required, and index 0 is the name, so the conditional picks the member
// to assign from the position alone.
[[nodiscard]] std::expected<SavedSearch, std::string> saved_search(const stored::Value& v) {
  SavedSearch out;
  KREV_TRY(stored::read_record(v, "SavedSearch", SAVED_SEARCH_FIELDS,
                               [&](std::size_t i, const stored::Value& f) -> std::expected<void, std::string> {
                                 (i == 0 ? out.name : out.query) =
                                     KREV_TRY(stored::read_string(f, SAVED_SEARCH_FIELDS[i].name));
                                 return {};
                               }));
  return out;
}

// A key that the callback is not called for leaves its member at the WindowSettings default.
[[nodiscard]] std::expected<WindowSettings, std::string> window_settings(const stored::Value& v) {
  WindowSettings w;
  KREV_TRY(stored::read_record(v, "WindowSettings", WINDOW_FIELDS,
                               [&](std::size_t i, const stored::Value& f) -> std::expected<void, std::string> {
                                 const auto name = WINDOW_FIELDS[i].name;
                                 // The two pairs may be null, which gives an empty optional; the
                                 // flags go through read_bool and have no such empty form.
                                 switch (i) {
                                   case 0: w.inner_size_points = KREV_TRY(float_pair(f, name)); break;
                                   case 1: w.outer_position_pixels = KREV_TRY(float_pair(f, name)); break;
                                   case 2: w.fullscreen = KREV_TRY(stored::read_bool(f, name)); break;
                                   default: w.maximized = KREV_TRY(stored::read_bool(f, name)); break;
                                 }
                                 return {};
                               }));
  return w;
}

}  // namespace

// The name tables live in an unnamed namespace, so other source files get at the stored spelling
// through these overloads.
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
std::string_view name_of(PlayerTrackerSubTab v) { return enum_name(v); }

// An unknown key gives FIELD_COUNT, one past the last valid index, so a caller must compare the
// result with it before indexing. The ReplaySettings decoder passes this function to read_record
// as its key lookup.
std::size_t ReplaySettings::field_from_name(std::string_view key) {
  for (std::size_t i = 0; i < FIELD_COUNT; ++i)
    if (FIELD_NAMES[i] == key) return i;
  return FIELD_COUNT;
}

namespace detail {

// The credential reader gets the raw stored value and not a string, so it decides for itself which
// JSON form it accepts. The other three members are read directly.
std::expected<Token, std::string> token_from_value(const stored::Value& v, const CredentialReader& credential) {
  Token token;
  KREV_TRY(stored::read_record(v, "Token", TOKEN_FIELDS,
                               [&](std::size_t i, const stored::Value& f) -> std::expected<void, std::string> {
                                 const auto name = TOKEN_FIELDS[i].name;
                                 switch (i) {
                                   case 0: token.username = KREV_TRY(stored::read_string(f, name)); break;
                                   case 1: token.user_id = KREV_TRY(stored::read_u64(f, name)); break;
                                   case 2: token.client_id = KREV_TRY(stored::read_string(f, name)); break;
                                   // TOKEN_FIELDS has four entries, so only index 3, oauth_token,
                                   // arrives here.
                                   default: token.oauth_token = KREV_TRY(credential(name, f)); break;
                                 }
                                 return {};
                               }));
  return token;
}

std::expected<std::string, std::string> token_text(const Token& token, const CredentialWriter& credential) {
  // Called before any writing, so a failing credential writer returns its error with no partial
  // object built.
  auto oauth = KREV_TRY(credential("oauth_token", token.oauth_token));
  stored::Writer w;
  w.begin_object();
  w.key("username").string(token.username);
  w.key("user_id").u64(token.user_id);
  w.key("client_id").string(token.client_id);
  w.key("oauth_token").string(oauth);
  w.end_object();
  return std::move(w).text();
}

std::expected<ReplaySettings, std::string> replay_settings_from_value(const stored::Value& v,
                                                                      const CredentialReader& credential) {
  // Starts from the defaults, which remain for every optional key that is not given.
  ReplaySettings s;
  // Runs parallel to REPLAY_SETTINGS_FIELDS, one slot per key. A null slot marks a key that is not
  // a plain bool and is handled by the switch below. A new setting needs a slot at the same
  // position as its name in FIELD_NAMES, otherwise later flags land in the wrong members.
  bool* const flags[] = {&s.show_entity_id,
                         &s.show_observed_damage,
                         &s.show_raw_xp,
                         &s.show_heals,
                         &s.show_received_damage,
                         &s.show_distance_traveled,
                         &s.auto_export_data,
                         nullptr,
                         nullptr,
                         nullptr,
                         &s.listing_collapsed,
                         &s.enable_replay_previews,
                         nullptr,
                         &s.discord_auto_post,
                         nullptr,
                         nullptr,
                         &s.discord_clan_only,
                         &s.clan_upload_enabled,
                         nullptr};
  KREV_TRY(stored::read_record(
      v, "ReplaySettings", REPLAY_SETTINGS_FIELDS,
      [&](std::size_t i, const stored::Value& f) -> std::expected<void, std::string> {
        const auto name = REPLAY_SETTINGS_FIELDS[i].name;
        // Index 13 has a pointer, so it is read as a bool straight into discord_auto_post; index
        // 12 is null and goes on to the switch.
        if (flags[i] != nullptr) {
          *flags[i] = KREV_TRY(stored::read_bool(f, name));
          return {};
        }
        // Handles exactly the null slots: 7, 8, 9, 12, 14, 15 and, through default, 18. A new null
        // slot without its own case would be read as clan_upload_code.
        switch (i) {
          case 7: s.auto_export_path = KREV_TRY(stored::read_string(f, name)); break;
          case 8:
            s.auto_export_format = KREV_TRY(enum_from_value<ReplayExportFormat>(f, "enum ReplayExportFormat"));
            break;
          case 9: s.grouping = KREV_TRY(enum_from_value<ReplayGrouping>(f, "enum ReplayGrouping")); break;
          case 12: s.discord_webhook_url = KREV_TRY(credential(name, f)); break;
          case 14: s.discord_render_dir = KREV_TRY(stored::read_string(f, name)); break;
          case 15: s.discord_video_speed = KREV_TRY(stored::read_u32(f, name)); break;
          default: s.clan_upload_code = KREV_TRY(credential(name, f)); break;
        }
        return {};
      },
      ReplaySettings::field_from_name));
  return s;
}

std::expected<std::string, std::string> replay_settings_text(const ReplaySettings& s,
                                                             const CredentialWriter& credential) {
  // Both credentials are converted up front, so an error from either one ends the function before
  // the object is begun.
  auto webhook = KREV_TRY(credential("discord_webhook_url", s.discord_webhook_url));
  auto code = KREV_TRY(credential("clan_upload_code", s.clan_upload_code));
  stored::Writer w;
  w.begin_object();
  // The keys are written as literals here but looked up in FIELD_NAMES when decoding, so the
  // spelling has to agree in both places.
  w.key("show_entity_id").boolean(s.show_entity_id);
  w.key("show_observed_damage").boolean(s.show_observed_damage);
  w.key("show_raw_xp").boolean(s.show_raw_xp);
  w.key("show_heals").boolean(s.show_heals);
  w.key("show_received_damage").boolean(s.show_received_damage);
  w.key("show_distance_traveled").boolean(s.show_distance_traveled);
  w.key("auto_export_data").boolean(s.auto_export_data);
  w.key("auto_export_path").string(s.auto_export_path);
  // Enums are stored by table name and not by number, so text already written does not depend on
  // the enumerators' values.
  w.key("auto_export_format").string(enum_name(s.auto_export_format));
  w.key("grouping").string(enum_name(s.grouping));
  w.key("listing_collapsed").boolean(s.listing_collapsed);
  w.key("enable_replay_previews").boolean(s.enable_replay_previews);
  w.key("discord_webhook_url").string(webhook);
  w.key("discord_auto_post").boolean(s.discord_auto_post);
  w.key("discord_render_dir").string(s.discord_render_dir);
  // Written with the 64-bit writer, but the decoder takes it back with read_u32.
  w.key("discord_video_speed").u64(s.discord_video_speed);
  w.key("discord_clan_only").boolean(s.discord_clan_only);
  w.key("clan_upload_enabled").boolean(s.clan_upload_enabled);
  w.key("clan_upload_code").string(code);
  w.end_object();
  return std::move(w).text();
}

}  // namespace detail
}  // namespace quillhaven_config::settings

namespace quillhaven_config::db {

using namespace settings;

namespace {

// Adapts read_string to the credential reader's signature, in which the name comes first and the
// value second. The credential is read as an ordinary string.
[[nodiscard]] std::expected<std::string, std::string> plain_member(std::string_view name, const stored::Value& v) {
  return stored::read_string(v, name);
}
// The counterpart of plain_member: the text is passed through unchanged, so the name is not needed
// and the call cannot report an error.
[[nodiscard]] std::expected<std::string, std::string> plain_member_text(std::string_view, const std::string& plain) {
  return plain;
}

}  // namespace

// Defines both directions for one enum as a bare JSON string. The enum needs a Names table too,
// and TYPE is the label handed to the value reader.
#define QH_ENUM_JSON(T, TYPE)                                                      \
  std::expected<T, std::string> SettingJson<T>::decode(std::string_view text) {    \
    return settings::decode_enum<T>(text, TYPE);                                   \
  }                                                                                \
  std::expected<std::string, std::string> SettingJson<T>::encode(const T& value) { \
    return settings::encode_enum(value);                                           \
  }

// Enums that appear inside larger values, such as WindowKind and SortOrder, have no line here; the
// code for those values reads and writes them.
QH_ENUM_JSON(settings::DataSharingMode, "enum DataSharingMode")
QH_ENUM_JSON(settings::Theme, "enum Theme")
QH_ENUM_JSON(settings::CodeIntegrityMode, "enum CodeIntegrityMode")
QH_ENUM_JSON(settings::DivisionFilter, "enum DivisionFilter")
QH_ENUM_JSON(settings::WinRateMode, "enum WinRateMode")
QH_ENUM_JSON(settings::CurrentMatchViewMode, "enum CurrentMatchViewMode")
QH_ENUM_JSON(settings::TimePeriod, "enum TimePeriod")
QH_ENUM_JSON(settings::PlayerTrackerSubTab, "enum PlayerTrackerSubTab")
#undef QH_ENUM_JSON

std::expected<SortedBy, std::string> SettingJson<SortedBy>::decode(std::string_view text) {
  // The Field type comes from the sort being decoded, so "Members" is refused here although
  // ClanSortedBy accepts it.
  return settings::decode_field_sort<SortedBy>(text, "enum SortedBy");
}
std::expected<std::string, std::string> SettingJson<SortedBy>::encode(const SortedBy& v) {
  return settings::encode_field_sort(v);
}
std::expected<ClanSortedBy, std::string> SettingJson<ClanSortedBy>::decode(std::string_view text) {
  return settings::decode_field_sort<ClanSortedBy>(text, "enum ClanSortedBy");
}
std::expected<std::string, std::string> SettingJson<ClanSortedBy>::encode(const ClanSortedBy& v) {
  return settings::encode_field_sort(v);
}

std::expected<ReplaySort, std::string> SettingJson<ReplaySort>::decode(std::string_view text) {
  auto v = KREV_TRY(stored::parse(text));
  // The nesting is the reverse of the player tracker's sorts: the order is the key and the column
  // is the value, as in {"Desc":"Kills"}. Swapping the template arguments would refuse that text.
  auto [order, column] =
      KREV_TRY((settings::read_carrying_variant<SortOrder, ReplaySortColumn>(v, "enum SortOrder", "enum SortColumn")));
  return ReplaySort{order, column};
}
std::expected<std::string, std::string> SettingJson<ReplaySort>::encode(const ReplaySort& v) {
  return settings::one_member(name_of(v.order), name_of(v.column));
}

std::expected<std::filesystem::path, std::string> SettingJson<std::filesystem::path>::decode(std::string_view text) {
  // A path is stored as an ordinary JSON string, so it shares the string decoder and its errors.
  auto s = KREV_TRY(SettingJson<std::string>::decode(text));
  return std::filesystem::path(s);
}
std::expected<std::string, std::string> SettingJson<std::filesystem::path>::encode(const std::filesystem::path& v) {
  const auto text = v.string();
  // A path on Linux may hold arbitrary bytes, while JSON text has to be valid UTF-8, so such a
  // path is an error and is not altered to fit.
  if (!krev_core::is_valid_utf8(text)) return std::unexpected("path contains invalid UTF-8 characters");
  return stored::Writer().string(text).text();
}

std::expected<std::set<std::string>, std::string> SettingJson<std::set<std::string>>::decode(std::string_view text) {
  auto v = KREV_TRY(stored::parse(text));
  auto list = KREV_TRY(stored::read_strings(v, "set"));
  // Repeated entries collapse and order is lost: ["b","a","b"] becomes a set of two, which encode
  // writes as ["a","b"].
  return std::set<std::string>(list.begin(), list.end());
}
std::expected<std::string, std::string> SettingJson<std::set<std::string>>::encode(const std::set<std::string>& v) {
  stored::Writer w;
  w.begin_array();
  // The set iterates in sorted order, so equal sets give identical text. One invalid element fails
  // the whole encoding.
  for (const auto& s : v) {
    if (!krev_core::is_valid_utf8(s)) return std::unexpected("text contains invalid UTF-8 characters");
    w.string(s);
  }
  w.end_array();
  return std::move(w).text();
}

std::expected<Token, std::string> SettingJson<Token>::decode(std::string_view text) {
  auto v = KREV_TRY(stored::parse(text, false));
  return settings::detail::token_from_value(v, plain_member);
}
std::expected<std::string, std::string> SettingJson<Token>::encode(const Token& v) {
  return settings::detail::token_text(v, plain_member_text);
}

std::expected<std::optional<Token>, std::string> SettingJson<std::optional<Token>>::decode(std::string_view text) {
  // Parsed with the same arguments as in the plain Token decoder, so a token that is present reads
  // the same through either type.
  auto v = KREV_TRY(stored::parse(text, false));
  // A stored null is a successful result that holds no token, distinct from the error a malformed
  // one gives.
  if (v.is_null()) return std::optional<Token>();
  auto token = KREV_TRY(settings::detail::token_from_value(v, plain_member));
  return std::optional<Token>(std::move(token));
}
std::expected<std::string, std::string> SettingJson<std::optional<Token>>::encode(const std::optional<Token>& v) {
  if (!v) return std::string("null");
  // Delegates so that a token that is present has the same text with or without the optional
  // around it.
  return SettingJson<Token>::encode(*v);
}

std::expected<ReplaySettings, std::string> SettingJson<ReplaySettings>::decode(std::string_view text) {
  auto v = KREV_TRY(stored::parse(text, false));
  return settings::detail::replay_settings_from_value(v, plain_member);
}
std::expected<std::string, std::string> SettingJson<ReplaySettings>::encode(const ReplaySettings& v) {
  return settings::detail::replay_settings_text(v, plain_member_text);
}

std::expected<SearchSettings, std::string> SettingJson<SearchSettings>::decode(std::string_view text) {
  auto v = KREV_TRY(stored::parse(text));
  SearchSettings s;
  KREV_TRY(stored::read_record(
      v, "SearchSettings", settings::SEARCH_FIELDS,
      [&](std::size_t i, const stored::Value& f) -> std::expected<void, std::string> {
        const auto name = settings::SEARCH_FIELDS[i].name;
        switch (i) {
          case 0: s.query = KREV_TRY(stored::read_string(f, name)); break;
          case 1:
            if (!f.is_array()) return std::unexpected("invalid type for `saved`: expected a sequence");
            // Emptied first so that the stored list replaces what the member held and does not
            // extend it. An entry that fails to read fails the whole decode.
            s.saved.clear();
            for (const auto& e : f.items) s.saved.push_back(KREV_TRY(settings::saved_search(e)));
            break;
          case 2: s.history = KREV_TRY(stored::read_strings(f, name)); break;
          case 3:
            if (!f.is_array()) return std::unexpected("invalid type for `columns`: expected a sequence");
            s.columns.clear();
            for (const auto& e : f.items) s.columns.push_back(KREV_TRY(settings::search_column(e)));
            break;
          // The sort is a two-element array, column first and direction second, so the length is
          // checked before either item is used.
          case 4: {
            if (!f.is_array() || f.items.size() != 2)
              return std::unexpected("invalid length for `sort`: expected a column and a direction");
            s.sort_column = KREV_TRY(settings::search_column(f.items[0]));
            const auto dir =
                KREV_TRY(stored::read_variant(f.items[1], settings::SORT_DIRECTIONS, "enum SortDirection"));
            // Index 1 in SORT_DIRECTIONS is "Descending".
            s.sort_descending = dir == 1;
            break;
          }
          default: {
            // A repeated member keeps its last value; an operator that is not one of the query language's is
            // dropped with a warning, not an error.
            if (!f.is_object()) return std::unexpected("invalid type for `op_prefs`: expected a map");
            // Collected in a separate map first, so that only the last value of a repeated field
            // is judged. A field given a known operator and then an unknown one ends with no
            // preference and a single warning, not with the earlier operator.
            std::map<std::string, std::string> prefs;
            // An operator that is not a string still fails the decode; only an unknown name is
            // forgiven.
            for (const auto& [field, op] : f.members) prefs[field] = KREV_TRY(stored::read_string(op, name));
            s.op_prefs.clear();
            for (auto& [field, op] : prefs) {
              if (settings::is_query_operator(op)) {
                s.op_prefs.emplace(field, std::move(op));
              } else {
                krev_core::logging::get("quillhaven_config::settings::codecs")
                    ->warn("dropping operator preference for {}: unknown operator {}", field, op);
              }
            }
            break;
          }
        }
        return {};
      }));
  return s;
}
std::expected<std::string, std::string> SettingJson<SearchSettings>::encode(const SearchSettings& s) {
  stored::Writer w;
  w.begin_object();
  w.key("query").string(s.query);
  w.key("saved").begin_array();
  // Both keys are written even when their text is empty, since the decoder marks them as required.
  for (const auto& e : s.saved) w.begin_object().key("name").string(e.name).key("query").string(e.query).end_object();
  w.end_array();
  w.key("history").begin_array();
  for (const auto& h : s.history) w.string(h);
  w.end_array();
  w.key("columns").begin_array();
  for (const auto& c : s.columns) w.string(c);
  w.end_array();
  // Must stay in the order column, direction, because the decoder goes by position.
  w.key("sort").begin_array().string(s.sort_column).string(s.sort_descending ? "Descending" : "Ascending").end_array();
  w.key("op_prefs").begin_object();
  // Operators are written without a check; one outside the vocabulary is dropped the next time the
  // text is decoded.
  for (const auto& [field, op] : s.op_prefs) w.key(field).string(op);
  w.end_object();
  w.end_object();
  return std::move(w).text();
}

std::expected<WindowSizes, std::string> SettingJson<WindowSizes>::decode(std::string_view text) {
  auto v = KREV_TRY(stored::parse(text));
  if (!v.is_object()) return std::unexpected("invalid type: expected a map");
  WindowSizes out;
  // A kind given twice keeps the value read last.
  for (const auto& [name, value] : v.members) {
    // An unknown window kind fails the whole decode, unlike an unknown operator in the search
    // settings.
    const auto kind = KREV_TRY(settings::enum_from_name_or_error<WindowKind>(name));
    out[kind] = KREV_TRY(settings::window_settings(value));
  }
  return out;
}
std::expected<std::string, std::string> SettingJson<WindowSizes>::encode(const WindowSizes& sizes) {
  stored::Writer w;
  w.begin_object();
  for (const auto& [kind, s] : sizes) {
    w.key(name_of(kind)).begin_object();
    // The key is written even when there is no pair; write_float_pair then puts null as its value,
    // so each key is followed by exactly one value.
    w.key("inner_size_points");
    settings::write_float_pair(w, s.inner_size_points);
    w.key("outer_position_pixels");
    settings::write_float_pair(w, s.outer_position_pixels);
    w.key("fullscreen").boolean(s.fullscreen);
    w.key("maximized").boolean(s.maximized);
    w.end_object();
  }
  w.end_object();
  return std::move(w).text();
}

}  // namespace quillhaven_config::db
