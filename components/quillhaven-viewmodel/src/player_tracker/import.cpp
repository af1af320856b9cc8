/*
 * Reads a stored player tracker and older view settings from JSON text. The text first becomes a
 * tree of values that keeps repeated members, and small readers then turn parts of the tree into
 * typed data. Records are described by tables of fields, which tie a name to a reader and a
 * target, and one routine applies those tables to objects and arrays alike. A failure travels up
 * as text, gaining the field, element or player it came from on the way.
 */
#include "quillhaven_viewmodel/player_tracker/import.hpp"

#include "krev_core/json_depth.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/unicode.hpp"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <functional>
#include <span>

namespace quillhaven_viewmodel::player_tracker {

namespace {

// Bounds the recursion of everything that walks the tree, the destruction of nested values
// included.
constexpr std::size_t kMaxDepth = 128;

// A parsed JSON value that keeps every member of an object in order, repeats included, so that a field
// given twice can be told apart from one given once.
struct Value {
  // The parser reports whole numbers without a minus sign as Unsigned and those with one as
  // Integer, so a reader of integers has to accept both.
  enum class Kind : std::uint8_t { Null, Bool, Integer, Unsigned, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  std::string text;
  std::vector<Value> items;       // of an array, or the member values of an object
  std::vector<std::string> keys;  // of an object, one for each of `items`
};

// Receives the parser's events in document order and builds the tree in `root`. An event that
// returns false stops the parse.
class Builder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  Value root;

  bool null() override { return put(Value{}); }
  bool boolean(bool v) override {
    Value out = of(Value::Kind::Bool);
    out.boolean = v;
    return put(std::move(out));
  }
  bool number_integer(number_integer_t v) override {
    Value out = of(Value::Kind::Integer);
    out.integer = v;
    return put(std::move(out));
  }
  bool number_unsigned(number_unsigned_t v) override {
    Value out = of(Value::Kind::Unsigned);
    out.unsigned_integer = v;
    return put(std::move(out));
  }
  // The number itself is dropped because no reader takes a Float; the kind is kept so that a
  // reader can refuse it with a type error.
  bool number_float(number_float_t, const string_t&) override { return put(of(Value::Kind::Float)); }
  bool string(string_t& v) override {
    Value out = of(Value::Kind::String);
    out.text = std::move(v);
    return put(std::move(out));
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Value::Kind::Object); }
  bool key(string_t& k) override {
    // The member's value is the next event and goes into `items` through slot(), which keeps
    // `keys` and `items` the same length at matching positions.
    stack_.back()->keys.push_back(std::move(k));
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Value::Kind::Array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    // The position is kept for the message; the parser's own wording is not passed on.
    error = "the text is not JSON (byte " + std::to_string(position) + ")";
    return false;
  }
  std::string error;

 private:
  // The containers still open, innermost last. The pointers stay valid because new values are
  // added to the innermost one, so the vectors holding the outer containers cannot reallocate
  // while these are open.
  std::vector<Value*> stack_;

  static Value of(Value::Kind kind) {
    Value out;
    out.kind = kind;
    return out;
  }

  // Gives the place for the next value: the root if nothing is open, otherwise a new last item of
  // the innermost container.
  Value* slot() {
    if (stack_.empty()) return &root;
    return &stack_.back()->items.emplace_back();
  }
  bool put(Value v) {
    *slot() = std::move(v);
    return true;
  }
  // The container is put in its final place before its content arrives, so that the stack can
  // point at it. Building it apart and moving it later would leave that pointer behind.
  bool open(Value::Kind kind) {
    Value* at = slot();
    at->kind = kind;
    stack_.push_back(at);
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
};

using Result = std::expected<void, std::string>;

std::expected<Value, std::string> parse_value(std::string_view text) {
  // Has to come before the parse, so that a tree too deep for the recursive code is not built at
  // all.
  if (!krev_core::json_nesting_within(text, kMaxDepth)) return std::unexpected("the text nests too deeply");
  Builder builder;
  // The strict parse refuses anything but whitespace after the value.
  if (!nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true)) {
    return std::unexpected(builder.error.empty() ? std::string("the text is not JSON") : builder.error);
  }
  return std::move(builder.root);
}

std::expected<std::int64_t, std::string> read_integer(const Value& v) {
  if (v.kind == Value::Kind::Integer) return v.integer;
  // Refuses numbers above the signed maximum, which the cast below would turn negative.
  if (v.kind == Value::Kind::Unsigned && v.unsigned_integer <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(v.unsigned_integer);
  return std::unexpected("invalid type, expected i64");
}

std::expected<std::string, std::string> read_string(const Value& v) {
  if (v.kind != Value::Kind::String) return std::unexpected("invalid type, expected a string");
  return v.text;
}

std::expected<Instant, std::string> read_instant(const Value& v) {
  if (v.kind != Value::Kind::String) return std::unexpected("invalid type, expected an RFC 3339 date-time");
  auto at = krev_core::parse_rfc3339(v.text);
  if (!at) return std::unexpected("invalid date-time: " + std::string(at.error()));
  return *at;
}

// Reads an array and returns its values sorted and without repeats: 5, 3, 5 becomes 3, 5. One bad
// item fails the whole list.
template <class T, class Read>
std::expected<std::vector<T>, std::string> sorted_unique(const Value& v, Read read) {
  if (v.kind != Value::Kind::Array) return std::unexpected("invalid type, expected a sequence");
  std::vector<T> out;
  out.reserve(v.items.size());
  for (const auto& item : v.items) {
    auto value = read(item);
    if (!value) return std::unexpected(value.error());
    out.push_back(*value);
  }
  // std::unique removes only neighbouring repeats, so the sort must come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// One entry of a record's table. The order of the entries matters, because the array form assigns
// values by position.
struct Field {
  std::string_view name;
  bool required;
  std::function<Result(const Value&)> read;
};

// A record given as an object of its fields (unknown members skipped) or as an array of its values in
// field order.
Result read_record(const Value& v, std::string_view what, std::span<const Field> fields) {
  // Marks the fields that were given, to catch repeats and, in the object form, to find missing
  // ones.
  std::vector<bool> seen(fields.size(), false);
  if (v.kind == Value::Kind::Object) {
    for (std::size_t m = 0; m < v.keys.size(); ++m) {
      const std::string& name = v.keys[m];
      const Value& member = v.items[m];
      auto field = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
      // Unknown members are passed over before the check for repeats, so an unknown name may occur
      // twice.
      if (field == fields.end()) continue;
      const auto i = static_cast<std::size_t>(field - fields.begin());
      if (seen[i]) return std::unexpected("duplicate field `" + name + "`");
      seen[i] = true;
      if (auto read = field->read(member); !read) return std::unexpected("field `" + name + "`: " + read.error());
    }
  } else if (v.kind == Value::Kind::Array) {
    if (v.items.size() > fields.size())
      return std::unexpected("invalid length " + std::to_string(v.items.size()) + ", expected " + std::string(what) +
                             " with " + std::to_string(fields.size()) + " elements");
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      seen[i] = true;
      if (auto read = fields[i].read(v.items[i]); !read)
        return std::unexpected("element " + std::to_string(i) + ": " + read.error());
    }
    // A short array is accepted if the fields left out are optional. A tracked player has seven
    // required fields followed by two optional ones, so seven values are enough and six fail.
    for (std::size_t i = v.items.size(); i < fields.size(); ++i) {
      if (fields[i].required)
        return std::unexpected("invalid length " + std::to_string(v.items.size()) + ", expected " + std::string(what) +
                               " with " + std::to_string(fields.size()) + " elements");
    }
    return {};
  } else {
    return std::unexpected("invalid type, expected " + std::string(what));
  }
  // An absent optional field is not an error; its target keeps the value it had before the record
  // was read.
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].required && !seen[i]) return std::unexpected("missing field `" + std::string(fields[i].name) + "`");
  return {};
}

template <class T>
std::function<Result(const Value&)> into(T& target, std::expected<T, std::string> (*read)(const Value&)) {
  // Holds a reference to the target, so the field table must not outlive it. The target is written
  // only after a successful read.
  return [&target, read](const Value& v) -> Result {
    auto value = read(v);
    if (!value) return std::unexpected(value.error());
    target = std::move(*value);
    return {};
  };
}

std::expected<std::vector<ArenaId>, std::string> read_arena_ids(const Value& v) {
  return sorted_unique<ArenaId>(v, read_integer);
}
std::expected<std::vector<Instant>, std::string> read_timestamps(const Value& v) {
  return sorted_unique<Instant>(v, read_instant);
}

std::expected<DivisionEncounters, std::string> read_division(const Value& v) {
  DivisionEncounters out;
  // Both fields are optional, so an empty object or an empty array gives empty encounters.
  const Field fields[] = {{"arena_ids", false, into(out.arena_ids, read_arena_ids)},
                          {"timestamps", false, into(out.timestamps, read_timestamps)}};
  if (auto read = read_record(v, "struct DivisionEncounters", fields); !read) return std::unexpected(read.error());
  return out;
}

std::expected<std::set<std::string>, std::string> read_names(const Value& v) {
  if (v.kind != Value::Kind::Array) return std::unexpected("invalid type, expected a sequence");
  std::set<std::string> out;
  for (const auto& item : v.items) {
    auto name = read_string(item);
    if (!name) return std::unexpected(name.error());
    // Repeated names merge in the set without an error.
    out.insert(std::move(*name));
  }
  return out;
}

std::expected<TrackedPlayer, std::string> read_player(const Value& v) {
  TrackedPlayer out;
  // The table points into `out`, so it is used up here, before `out` is returned.
  const Field fields[] = {
      {"last_name", true, into(out.last_name, read_string)},
      {"db_id", true, into(out.db_id, read_integer)},
      {"names", true, into(out.names, read_names)},
      {"clan_id", true, into(out.clan_id, read_integer)},
      {"clan", true, into(out.clan, read_string)},
      {"timestamps", true, into(out.timestamps, read_timestamps)},
      {"arena_ids", true, into(out.arena_ids, read_arena_ids)},
      {"notes", false, into(out.notes, read_string)},
      {"division_encounters", false, into(out.division_encounters, read_division)},
  };
  if (auto read = read_record(v, "struct TrackedPlayer", fields); !read) return std::unexpected(read.error());
  return out;
}

std::expected<TrackedPlayers, std::string> read_players(const Value& v) {
  if (v.kind != Value::Kind::Object) return std::unexpected("invalid type, expected a map");
  TrackedPlayers out;
  for (std::size_t m = 0; m < v.keys.size(); ++m) {
    const std::string& key = v.keys[m];
    const Value& member = v.items[m];
    AccountId account = 0;
    const auto* end = key.data() + key.size();
    const auto parsed = std::from_chars(key.data(), end, account);
    // The whole key has to be a number: "12a" stops early and is refused. Leading zeros pass, so
    // "007" is account 7.
    if (key.empty() || parsed.ec != std::errc() || parsed.ptr != end)
      return std::unexpected("the key \"" + key + "\" is not an account id");
    auto player = read_player(member);
    if (!player) return std::unexpected("player " + key + ": " + player.error());
    // The map key wins over the id inside the record. Correcting it keeps the two in agreement for
    // later users, and the warning leaves a trace of the change.
    if (player->db_id != account) {
      krev_core::logging::get("quillhaven_viewmodel::player_tracker::store")
          ->warn("a stored tracked player under account {} names account {}; keeping it under {}", account,
                 player->db_id, account);
      player->db_id = account;
    }
    // Keys that give the same account, such as "7" and "07", do not fail; the later one replaces
    // the earlier.
    out.insert_or_assign(account, std::move(*player));
  }
  return out;
}

// Accepts a variant as plain text or as an object with that one name and a null value, so "Ship"
// and {"Ship": null} mean the same. Names are matched with their case.
template <class Enum, std::size_t N>
std::expected<Enum, std::string> read_variant(const Value& v,
                                              const std::array<std::pair<std::string_view, Enum>, N>& names) {
  std::string_view name;
  if (v.kind == Value::Kind::String) {
    name = v.text;
  } else if (v.kind == Value::Kind::Object && v.keys.size() == 1 && v.items[0].kind == Value::Kind::Null) {
    name = v.keys[0];
  } else {
    return std::unexpected("invalid type, expected a variant name");
  }
  for (const auto& [text, value] : names)
    if (text == name) return value;
  // The message quotes the first two names, so a table needs at least two entries.
  return std::unexpected("unknown variant `" + std::string(name) + "`, expected `" + std::string(names[0].first) +
                         "` or `" + std::string(names[1].first) + "`");
}

std::expected<WinRateMode, std::string> read_win_rate_mode(const Value& v) {
  static constexpr std::array<std::pair<std::string_view, WinRateMode>, 2> kNames{
      {{"Overall", WinRateMode::Overall}, {"Ship", WinRateMode::Ship}}};
  return read_variant(v, kNames);
}
std::expected<CurrentMatchViewMode, std::string> read_view_mode(const Value& v) {
  static constexpr std::array<std::pair<std::string_view, CurrentMatchViewMode>, 2> kNames{
      {{"Compact", CurrentMatchViewMode::Compact}, {"Detailed", CurrentMatchViewMode::Detailed}}};
  return read_variant(v, kNames);
}
std::expected<bool, std::string> read_bool(const Value& v) {
  // There is no conversion: 1 or the text "true" is refused.
  if (v.kind != Value::Kind::Bool) return std::unexpected("invalid type, expected a boolean");
  return v.boolean;
}

}  // namespace

std::expected<TrackedPlayers, std::string> parse_tracker_blob(std::string_view text) {
  auto value = parse_value(text);
  if (!value) return std::unexpected(value.error());
  TrackedPlayers players;
  // The field is optional, so an empty object gives an empty tracker. Empty text, in contrast,
  // already failed as JSON above.
  const Field fields[] = {{"tracked_players", false, into(players, read_players)}};
  if (auto read = read_record(*value, "struct TrackerBlob", fields); !read) return std::unexpected(read.error());
  return players;
}

std::expected<ViewModes, std::string> parse_legacy_view_modes(std::string_view text) {
  // Blank text counts as nothing stored and gives the default modes; parse_value would refuse it.
  if (krev_core::trim_unicode(text).empty()) return ViewModes{};
  auto value = parse_value(text);
  if (!value) return std::unexpected(value.error());
  ViewModes modes;
  // The fields are independent, and one left out keeps its default. One with a bad value fails the
  // whole set.
  const Field fields[] = {{"win_rate_mode", false, into(modes.win_rate_mode, read_win_rate_mode)},
                          {"current_match_view_mode", false, into(modes.current_match_view_mode, read_view_mode)},
                          {"show_division_mates", false, into(modes.show_division_mates, read_bool)}};
  if (auto read = read_record(*value, "struct ViewModes", fields); !read) return std::unexpected(read.error());
  return modes;
}

// Reading and parsing failures share one wording without details, while an import failure passes
// on the text of its cause.
std::string StoredTrackerImportError::to_string() const {
  struct Visitor {
    std::string operator()(const Read&) const { return "the stored tracker could not be read"; }
    std::string operator()(const Parse&) const { return "the stored tracker could not be read"; }
    std::string operator()(const Import& e) const { return e.cause.to_string(); }
    std::string operator()(const Tidy&) const { return "the imported tracker could not be tidied up"; }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace quillhaven_viewmodel::player_tracker
