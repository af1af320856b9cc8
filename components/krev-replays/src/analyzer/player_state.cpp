/*
 * Turns pickled player dictionaries into records that hold typed fields beside the raw dictionary.
 * read_player_states parses the pickle, raw_state_of makes a map of named values from each
 * dictionary, and from_raw fills the typed fields through read_fields. update_from merges later
 * changes through the same read_fields, so both paths convert values by the same rules. Accessors
 * such as crew_params_id have no typed field and look in the raw map on each call. PlayerStates
 * puts the parsing off until the list or its error is first asked for.
 */
#include "krev_replays/analyzer/player_state.hpp"

#include <array>
#include <iterator>
#include <mutex>
#include <string_view>
#include <tuple>

#include "analyzer/pickle_values.hpp"
#include "dovuzeruro/pickle/reader.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_core/utf8.hpp"

namespace krev_replays::analyzer {
namespace detail {

// Goes through int_of after the double, so a bool counts as well: true gives 1.0.
std::optional<double> number_of(const pk::Value* v) {
  if (v == nullptr) return std::nullopt;
  if (const auto* d = v->as<double>()) return *d;
  if (auto i = int_of(v)) return static_cast<double>(*i);
  return std::nullopt;
}

// An integer is true unless it is 0, so 2 gives true. A double or a text gives nullopt, not false.
std::optional<bool> bool_of(const pk::Value* v) {
  if (v == nullptr) return std::nullopt;
  if (const auto* b = v->as<bool>()) return *b;
  if (const auto* i = v->as<std::int64_t>()) return *i != 0;
  return std::nullopt;
}

std::optional<std::string> text_of(const pk::Value* v) {
  if (v == nullptr) return std::nullopt;
  if (const auto* t = v->text()) return std::string(*t);
  if (const auto* b = v->as<pk::Bytes>()) {
    if (krev_core::is_valid_utf8(b->data)) return std::string(b->data);
  }
  return std::nullopt;
}

// Lists, tuples, sets and dictionaries are all walked by position. Two sets or dictionaries with
// the same entries stored in another order therefore compare as different.
bool same_value(const pk::Value& a, const pk::Value& b) {
  if (&a == &b) return true;
  // This check lets the switch look at the kind of `a` alone: the casts of `b` below are
  // dereferenced without a null test.
  if (a.kind() != b.kind()) return false;
  const auto same_items = [](const pk::Items& x, const pk::Items& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!same_value(*x[i], *y[i])) return false;
    }
    return true;
  };
  switch (a.kind()) {
    case pk::Kind::List: return same_items(a.as<pk::List>()->items, b.as<pk::List>()->items);
    case pk::Kind::Tuple: return same_items(a.as<pk::Tuple>()->items, b.as<pk::Tuple>()->items);
    case pk::Kind::Set: return same_items(a.as<pk::Set>()->items, b.as<pk::Set>()->items);
    case pk::Kind::Dict: {
      const auto& x = a.dict()->entries;
      const auto& y = b.dict()->entries;
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!same_value(*x[i].first, *y[i].first) || !same_value(*x[i].second, *y[i].second)) return false;
      }
      return true;
    }
    // Objects are judged by class_name() and `called` alone, with no descent into further values.
    case pk::Kind::Object: {
      const auto& x = *a.as<pk::Object>();
      const auto& y = *b.as<pk::Object>();
      return x.class_name() == y.class_name() && x.called == y.called;
    }
    case pk::Kind::None: return true;
    default: return pk::compare_keys(a, b) == 0;
  }
}

}  // namespace detail

namespace {

using namespace detail;

// A missing key and a key with a null pointer both give nullptr, so callers need one test. The
// result is borrowed from `raw` and must not outlive that entry.
const pk::Value* find(const RawPlayerState& raw, std::string_view key) {
  auto it = raw.find(key);
  return it == raw.end() || !it->second ? nullptr : it->second.get();
}

// The keys the typed fields are read from.
enum Field : std::uint8_t {
  // The order here must match kFieldKeys, because every_key_found compares the two index by index.
  kShipId,
  kId,
  kName,
  kClanTag,
  kClanId,
  kRealm,
  kAccountDbId,
  kTeamId,
  kMaxHealth,
  kIsBot,
  kIsAbuser,
  kIsHidden,
  kShipParamsId,
  kAvatarId,
  kPrebattleId,
  kIsClientLoaded,
  kIsConnected,
  // Serves both as the array size and as the answer for a key that feeds no typed field.
  kFieldCount,
};
constexpr std::array<std::string_view, kFieldCount> kFieldKeys = {
    "shipId",       "id",       "name",        "clanTag",        "clanID",     "realm",
    "accountDBID",  "teamId",   "maxHealth",   "isBot",          "isAbuser",   "isHidden",
    "shipParamsId", "avatarId", "prebattleId", "isClientLoaded", "isConnected"};

template <std::size_t N>
constexpr bool is(std::string_view key, const char (&name)[N]) {
  // N counts the closing zero of the literal: for "id" N is 3 and two characters are compared. The
  // size test comes first, so the compare stays inside `key`.
  return key.size() == N - 1 && std::char_traits<char>::compare(key.data(), name, N - 1) == 0;
}

// The field a key feeds, or kFieldCount. A state is walked once with this instead of looking up every field:
// comparisons of a known length compile to a few loads.
constexpr Field field_of(std::string_view key) {
  // A key is only looked for under its own length, so "isBot" must stand in case 5. Put under
  // another case, it would never match.
  switch (key.size()) {
    case 2: return is(key, "id") ? kId : kFieldCount;
    case 4: return is(key, "name") ? kName : kFieldCount;
    case 5: return is(key, "realm") ? kRealm : is(key, "isBot") ? kIsBot : kFieldCount;
    case 6:
      return is(key, "shipId") ? kShipId : is(key, "clanID") ? kClanId : is(key, "teamId") ? kTeamId : kFieldCount;
    case 7: return is(key, "clanTag") ? kClanTag : kFieldCount;
    case 8:
      return is(key, "isAbuser")   ? kIsAbuser
             : is(key, "isHidden") ? kIsHidden
             : is(key, "avatarId") ? kAvatarId
                                   : kFieldCount;
    case 9: return is(key, "maxHealth") ? kMaxHealth : kFieldCount;
    case 11:
      return is(key, "accountDBID")   ? kAccountDbId
             : is(key, "prebattleId") ? kPrebattleId
             : is(key, "isConnected") ? kIsConnected
                                      : kFieldCount;
    case 12: return is(key, "shipParamsId") ? kShipParamsId : kFieldCount;
    case 14: return is(key, "isClientLoaded") ? kIsClientLoaded : kFieldCount;
    default: return kFieldCount;
  }
}

// Keeps the enum, kFieldKeys and field_of in step at compile time. A key under the wrong length
// comes back as kFieldCount and stops the build, and so does a forgotten table entry, which is an
// empty view.
constexpr bool every_key_found() {
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    if (field_of(kFieldKeys[f]) != f) return false;
  }
  return true;
}
static_assert(every_key_found());

// Sets the typed fields of `state` from the keys of `changes` that they are read from.
void read_fields(PlayerStateData& state, const RawPlayerState& changes) {
  // Starts as all nullptr. The converters turn nullptr into nullopt, so a key absent from
  // `changes` leaves its field as it was.
  std::array<const pk::Value*, kFieldCount> found{};
  for (const auto& [key, value] : changes) {
    if (const Field f = field_of(key); f != kFieldCount) found[f] = value.get();
  }
  const auto get = [&](Field f) { return found[f]; };
  if (auto v = int_of(get(kShipId))) state.entity_id = krev_core::EntityId(static_cast<std::uint32_t>(*v));
  if (auto v = int_of(get(kId))) state.player_id = *v;
  if (auto v = text_of(get(kName))) state.username = *v;
  if (auto v = text_of(get(kClanTag))) state.clan = *v;
  if (auto v = int_of(get(kClanId))) state.clan_id = *v;
  // Realm is the one field that a present value of the wrong kind clears: None resets it to
  // nullopt, while a None for the others keeps the old value.
  if (const auto* v = get(kRealm)) state.realm = text_of(v);
  if (auto v = int_of(get(kAccountDbId))) state.db_id = *v;
  if (auto v = int_of(get(kTeamId))) state.team_id = *v;
  // Health may arrive as a double, and a plain cast of one outside the int64 range would be
  // undefined behaviour.
  if (auto v = number_of(get(kMaxHealth))) state.max_health = krev_core::saturating_cast<std::int64_t>(*v);
  if (auto v = bool_of(get(kIsBot))) state.is_bot = *v;
  if (auto v = bool_of(get(kIsAbuser))) state.is_abuser = *v;
  if (auto v = bool_of(get(kIsHidden))) state.is_hidden = *v;
  if (auto v = int_of(get(kShipParamsId)))
    state.ship_params_id = krev_core::GameParamId(static_cast<std::uint64_t>(*v));
  // Only avatarId brings human_properties into being, so this step has to run before the block
  // below, which fills an existing one.
  if (auto v = int_of(get(kAvatarId))) {
    if (!state.human_properties) state.human_properties.emplace();
    state.human_properties->avatar_id = static_cast<std::uint32_t>(*v);
  }
  if (state.human_properties) {
    if (auto v = int_of(get(kPrebattleId))) state.human_properties->prebattle_id = *v;
    if (auto v = bool_of(get(kIsClientLoaded))) state.human_properties->is_client_loaded = *v;
    if (auto v = bool_of(get(kIsConnected))) state.human_properties->is_connected = *v;
  }
}

}  // namespace

// Gives nullopt for a null value or one that is no dictionary. Keys that are neither text nor
// valid UTF-8 bytes are dropped without failing the rest.
std::optional<RawPlayerState> raw_state_of(const pk::ValuePtr& value) {
  const auto* dict = value == nullptr ? nullptr : value->dict();
  if (dict == nullptr) return std::nullopt;
  RawPlayerState raw;
  for (const auto& [key, v] : dict->entries) {
    std::string_view name;
    if (const auto* text = key->text()) {
      name = *text;
    } else if (const auto* bytes = key->as<pk::Bytes>(); bytes != nullptr && krev_core::is_valid_utf8(bytes->data)) {
      name = bytes->data;
    } else {
      continue;
    }
    // The reader hands text keys over in byte order, the map's own: each goes at the end after one compare.
    // Only a bytes key can repeat a text key, and a later one replaces it.
    if (raw.empty() || std::prev(raw.end())->first < name) {
      raw.emplace_hint(raw.end(), std::piecewise_construct, std::forward_as_tuple(name),
                       std::forward_as_tuple(pk::share(value, v)));
    } else {
      // For example, after the texts "id" and "name", a bytes key "id" is not greater than "name",
      // lands here and replaces the first value.
      raw.insert_or_assign(std::string(name), pk::share(value, v));
    }
  }
  return raw;
}

PlayerStateData PlayerStateData::from_raw(RawPlayerState raw) {
  PlayerStateData state;
  // A new record keeps the dictionary as it came: moved in, not copied key by key.
  state.raw_with_names = std::move(raw);
  // Reads from the stored map, since `raw` has been moved from by now.
  read_fields(state, state.raw_with_names);
  return state;
}

// Keys not named in `changes` keep their raw values. The typed fields are read from `changes`, not
// from the merged map: a change holding only teamId touches only team_id.
void PlayerStateData::update_from(const RawPlayerState& changes) {
  for (const auto& [key, value] : changes) raw_with_names.insert_or_assign(key, value);
  read_fields(*this, changes);
}

// Takes the first item of the sequence. A missing key, an empty sequence or a first item that is
// no integer gives nullopt.
std::optional<krev_core::GameParamId> PlayerStateData::crew_params_id() const {
  const auto* v = find(raw_with_names, "crewParams");
  if (v == nullptr) return std::nullopt;
  const auto* items = v->sequence();
  if (items == nullptr || items->empty()) return std::nullopt;
  const auto* id = items->front()->as<std::int64_t>();
  if (id == nullptr) return std::nullopt;
  return krev_core::GameParamId(static_cast<std::uint64_t>(*id));
}

// Accepts bytes or a sequence of integers from 0 to 255. One item outside that range, such as 256,
// rejects the whole dump, while an empty sequence gives an empty vector and not nullopt.
std::optional<std::vector<std::uint8_t>> PlayerStateData::ship_config_dump() const {
  const auto* v = find(raw_with_names, "shipConfigDump");
  if (v == nullptr) return std::nullopt;
  if (const auto* bytes = v->as<pk::Bytes>()) return std::vector<std::uint8_t>(bytes->data.begin(), bytes->data.end());
  const auto* items = v->sequence();
  if (items == nullptr) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(items->size());
  for (const auto& item : *items) {
    const auto* i = item->as<std::int64_t>();
    if (i == nullptr || *i < 0 || *i > 255) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(*i));
  }
  return out;
}

// Keeps the low 24 bits: 0xFF112233 becomes 0x112233. A missing or non-integer value gives 0,
// which can't be told from a stored 0.
std::uint32_t PlayerStateData::clan_color() const {
  const auto* v = find(raw_with_names, "clanColor");
  const auto* i = v == nullptr ? nullptr : v->as<std::int64_t>();
  return i == nullptr ? 0 : static_cast<std::uint32_t>(*i & 0xFFFFFF);
}

// Stricter than bool_of: an integer 1 gives nullopt here.
std::optional<bool> PlayerStateData::is_alive() const {
  const auto* v = find(raw_with_names, "isAlive");
  if (v == nullptr || v->as<bool>() == nullptr) return std::nullopt;
  return *v->as<bool>();
}

std::optional<std::int64_t> PlayerStateData::prebattle_id() const {
  if (!human_properties) return std::nullopt;
  return human_properties->prebattle_id;
}

// All or nothing: one item that is no dictionary discards the records already built. An empty list
// is a success with an empty vector.
std::expected<std::vector<PlayerStateData>, std::string> read_player_states(std::span<const std::uint8_t> pickle) {
  auto value = pk::read(pickle);
  if (!value) return std::unexpected("pickle: " + value.error().to_string());
  const auto* items = (*value)->sequence();
  if (items == nullptr) return std::unexpected(std::string("player states are not a list"));
  std::vector<PlayerStateData> out;
  out.reserve(items->size());
  for (const auto& item : *items) {
    auto raw = raw_state_of(pk::share(*value, item));
    if (!raw) return std::unexpected(std::string("a player state is not a dictionary"));
    out.push_back(PlayerStateData::from_raw(std::move(*raw)));
  }
  return out;
}

// The state behind a PlayerStates, held by shared_ptr so that several holders can share one parse
// and its result.
struct PlayerStates::Reading {
  std::once_flag once;
  bool pending = false;  // states given as they are have nothing to read
  std::string pickle;    // until it is read
  std::vector<PlayerStateData> states;
  std::string error;
  bool failed = false;

  void read() {
    // Concurrent callers wait here until the first has finished, then see its results. If the
    // parse throws, the flag stays unset and a later call tries again, with the pickle still in
    // place.
    std::call_once(once, [this] {
      if (!pending) return;
      auto read = read_player_states({reinterpret_cast<const std::uint8_t*>(pickle.data()), pickle.size()});
      if (read) {
        states = std::move(*read);
      } else {
        error = std::move(read.error());
        // `states` stays empty on failure, so only this flag tells a failed read from an empty
        // list.
        failed = true;
      }
      pickle = std::string();
    });
  }
};

PlayerStates::PlayerStates(std::vector<PlayerStateData> states) : reading_(std::make_shared<Reading>()) {
  reading_->states = std::move(states);
}

PlayerStates::PlayerStates(std::initializer_list<PlayerStateData> states)
    : PlayerStates(std::vector<PlayerStateData>(states)) {}

// Copies the bytes, so the caller's buffer may go away at once. A malformed pickle is not reported
// here but by error().
PlayerStates PlayerStates::from_pickle(std::string_view pickle) {
  PlayerStates out;
  out.reading_ = std::make_shared<Reading>();
  out.reading_->pending = true;
  out.reading_->pickle.assign(pickle);
  return out;
}

// May run the parse. The reference points into the shared Reading, so it lasts only as long as
// some holder keeps that alive.
const std::vector<PlayerStateData>& PlayerStates::states() const {
  static const std::vector<PlayerStateData> none;
  if (!reading_) return none;
  reading_->read();
  return reading_->states;
}

// Also runs the parse if it is still due, so nullptr means that nothing failed, not that nothing
// was tried.
const std::string* PlayerStates::error() const {
  if (!reading_) return nullptr;
  reading_->read();
  return reading_->failed ? &reading_->error : nullptr;
}

std::vector<PlayerStateData> PlayerStates::take() && {
  if (!reading_) return {};
  reading_->read();
  // Moving is right only for the sole holder. With others sharing the Reading, it would empty
  // their list too, so they cost a copy.
  if (reading_.use_count() == 1) return std::move(reading_->states);
  return reading_->states;
}

bool PlayerStateData::operator==(const PlayerStateData& o) const {
  if (entity_id != o.entity_id || player_id != o.player_id || username != o.username || clan != o.clan ||
      clan_id != o.clan_id || realm != o.realm || db_id != o.db_id || team_id != o.team_id ||
      max_health != o.max_health || is_bot != o.is_bot || is_abuser != o.is_abuser || is_hidden != o.is_hidden ||
      ship_params_id != o.ship_params_id || human_properties != o.human_properties ||
      raw_with_names.size() != o.raw_with_names.size()) {
    return false;
  }
  // Walking both maps in lockstep relies on the size test above, without which `b` could run past
  // its end. Both are ordered by key, so equal maps pair up entry by entry.
  for (auto a = raw_with_names.begin(), b = o.raw_with_names.begin(); a != raw_with_names.end(); ++a, ++b) {
    // The negations compare null with non-null. Past this line both values are null or neither is,
    // so testing `a` covers `b`.
    if (a->first != b->first || !a->second != !b->second) return false;
    if (a->second && !same_value(*a->second, *b->second)) return false;
  }
  return true;
}

}  // namespace krev_replays::analyzer
