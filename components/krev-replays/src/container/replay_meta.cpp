/*
 * Parses a replay's JSON metadata into a ReplayMeta without building a tree of values.
 * ReplayMeta::from_json first runs PlainJson, a small reader for a plain subset of JSON; when that
 * gives up, nlohmann's SAX parser reads the text again from its start. Both send their events to a
 * RecordReader, which files the wanted values in a Record, and parse_record then checks types and
 * ranges and moves the texts into the result. A bad field travels as a thrown FieldError and ends
 * as an InvalidJson error value.
 */
#include "krev_replays/replay_meta.hpp"

#include "container/replay_meta_json.hpp"
#include "krev_core/json_depth.hpp"
#include "krev_core/utf8.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace krev_replays {
namespace {

using nlohmann::json;

// Deeper nesting than this in metadata is hostile input, not a record.
constexpr std::size_t kMaxJsonDepth = 64;

// Thrown by the field checks below and caught in read_record and ReplayMeta::from_json, which turn
// its text into an InvalidJson error, so it does not reach their callers.
struct FieldError {
  std::string text;
};

std::string fmt_missing(std::string_view key) { return "missing field `" + std::string(key) + "`"; }
std::string fmt_wrong(std::string_view key, const char* what) {
  return "field `" + std::string(key) + "` is not " + what;
}

// One value of a field the record reads, as the parser met it; anything but a string or an integer is
// only noted as there, which is all a type check needs.
struct Field {
  // The kind says which member holds the value: text for String, unsigned_value for Unsigned,
  // signed_value for Signed. Null is kept apart from Other because optional_text treats a null
  // like a missing field.
  enum class Kind : std::uint8_t { String, Unsigned, Signed, Null, Other };
  Kind kind = Kind::Other;
  std::string text;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
};

template <std::size_t N>
using Fields = std::array<std::optional<Field>, N>;

// A name's position here is the index of its value in Record::top, so this list and enum Top must
// keep the same order and length. `vehicles` is left out because RecordReader tracks it with a
// flag of its own.
constexpr std::array<std::string_view, 13> kTopKeys = {"clientVersionFromExe",
                                                       "clientVersionFromXml",
                                                       "dateTime",
                                                       "gameType",
                                                       "gameMode",
                                                       "duration",
                                                       "mapId",
                                                       "mapName",
                                                       "mapDisplayName",
                                                       "scenario",
                                                       "scenarioConfigId",
                                                       "matchGroup",
                                                       "playerName"};
enum Top : std::size_t {
  kClientVersionFromExe,
  kClientVersionFromXml,
  kDateTime,
  kGameType,
  kGameMode,
  kDuration,
  kMapId,
  kMapName,
  kMapDisplayName,
  kScenario,
  kScenarioConfigId,
  kMatchGroup,
  kPlayerName,
};
// Bound to enum Vehicle by position, in the same way as kTopKeys and Top.
constexpr std::array<std::string_view, 4> kVehicleKeys = {"name", "shipId", "id", "relation"};
enum Vehicle : std::size_t { kName, kShipId, kId, kRelation };
// Marks a key the record does not read. It is no valid index, so value() and open() must test for
// it before they index a Fields array.
constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);

template <std::size_t N>
std::size_t key_index(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (key == keys[i]) return i;
  }
  return kNoKey;
}

// What the record is made of: its fields and its vehicle list (an entry that is not an object is empty).
struct Record {
  // Stays false when the outermost value is an array or a scalar; parse_record refuses the record
  // then.
  bool is_object = false;
  Fields<kTopKeys.size()> top;
  // Missing and NotList are told apart because parse_record words their errors differently.
  enum class List : std::uint8_t { Missing, List, NotList } vehicles = List::Missing;
  std::vector<std::optional<Fields<kVehicleKeys.size()>>> entries;
};

// Fills a Record from the parser's events without building the document: depth 1 is the record, depth 2
// the vehicle list, depth 3 one vehicle; everything else is skipped. A repeated key keeps its last value.
class RecordReader {
 public:
  explicit RecordReader(Record& record) : record_(record) {}

  bool null() { return value(Field{Field::Kind::Null, {}, 0, 0}); }
  bool boolean(bool) { return value(Field{}); }
  // Negative numbers come as Signed and the others as Unsigned, so integer() has to accept both
  // kinds for one field.
  bool number_integer(json::number_integer_t v) { return value(Field{Field::Kind::Signed, {}, 0, v}); }
  bool number_unsigned(json::number_unsigned_t v) { return value(Field{Field::Kind::Unsigned, {}, v, 0}); }
  bool number_float(json::number_float_t, const json::string_t&) { return value(Field{}); }
  // The parser hands its text over to be moved from.
  bool string(json::string_t& v) { return value(Field{Field::Kind::String, std::move(v), 0, 0}); }
  bool binary(json::binary_t&) { return value(Field{}); }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& k) {
    // Only these two depths hold names the record reads. JSON puts a key before its value, so
    // top_key_ and entry_key_ are fresh by the time value() or open() uses them.
    if (depth_ == 1) {
      top_key_ = key_index(kTopKeys, k);
      vehicles_key_ = k == "vehicles";
    } else if (depth_ == 3 && in_entry_) {
      entry_key_ = key_index(kVehicleKeys, k);
    }
    return true;
  }
  // Returning false stops sax_parse; read_record then fetches the message through error().
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }
  const std::optional<std::string>& error() const { return error_; }

 private:
  bool value(Field field) {
    if (depth_ == 1 && record_.is_object) {
      // Entries of an earlier `vehicles` list may stay behind here. parse_record throws on NotList
      // before it looks at them.
      if (vehicles_key_) record_.vehicles = Record::List::NotList;
      if (top_key_ != kNoKey) record_.top[top_key_] = std::move(field);
    } else if (depth_ == 2 && in_list_) {
      // A scalar in the vehicle list still takes a place, as an empty entry, so that parse_record
      // can refuse it.
      record_.entries.emplace_back();
    } else if (depth_ == 3 && in_entry_ && entry_key_ != kNoKey) {
      (*record_.entries.back())[entry_key_] = std::move(field);
    }
    return true;
  }
  // Runs before depth_ grows, so depth_ is that of the surrounding container: 1 for the value of a
  // top field, 2 for an item of the vehicle list. An object or array given for a scalar field is
  // stored as Other, which also replaces an earlier value of that key.
  bool open(bool object) {
    if (depth_ == 0) {
      record_.is_object = object;
    } else if (depth_ == 1 && record_.is_object) {
      if (vehicles_key_) {
        record_.vehicles = object ? Record::List::NotList : Record::List::List;
        // With a repeated `vehicles` key, the entries of the earlier list must not mix with those
        // of the later one.
        record_.entries.clear();
        in_list_ = !object;
      } else if (top_key_ != kNoKey) {
        record_.top[top_key_] = Field{};
      }
    } else if (depth_ == 2 && in_list_) {
      record_.entries.emplace_back();
      if (object) record_.entries.back().emplace();
      in_entry_ = object;
    } else if (depth_ == 3 && in_entry_ && entry_key_ != kNoKey) {
      (*record_.entries.back())[entry_key_] = Field{};
    }
    ++depth_;
    return true;
  }
  // Closing a vehicle takes depth_ from 3 to 2 and ends the entry; closing the list takes it to 1
  // and ends the list. A container nested inside a vehicle goes from 4 to 3 and leaves both flags
  // set, so the vehicle's later keys are still read.
  bool close() {
    --depth_;
    if (depth_ == 1) in_list_ = false;
    if (depth_ == 2) in_entry_ = false;
    return true;
  }

  Record& record_;
  int depth_ = 0;
  std::size_t top_key_ = kNoKey;
  bool vehicles_key_ = false;
  bool in_list_ = false;
  bool in_entry_ = false;
  std::size_t entry_key_ = kNoKey;
  std::optional<std::string> error_;
};

// Metadata as the game writes it, read without the general parser: objects, arrays, strings without escapes
// or control characters, integers of up to 18 digits, true, false and null, between JSON's own white space.
// That is a part of JSON, and on it both readers send the same events. Anything else (an escape, a fraction,
// a byte-order mark, a fault) makes read() false, and the text is read again by the general parser, whose
// answer stands.
class PlainJson {
 public:
  PlainJson(std::string_view text, RecordReader& reader)
      : at_(text.data()), end_(text.data() + text.size()), reader_(reader) {}

  // True only when the text is one value with nothing but white space around it. On false the
  // Record may be partly filled and must not be used.
  bool read() {
    skip_space();
    if (!value(0)) return false;
    skip_space();
    return at_ == end_;
  }

 private:
  static constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);
  static constexpr std::size_t kMaxDigits = 18;  // fits either integer kind whatever the digits

  bool more() const { return at_ != end_; }
  void skip_space() {
    while (more() && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }
  bool take(char c) {
    if (!more() || *at_ != c) return false;
    ++at_;
    return true;
  }

  // `depth` counts the containers around the value, so the outermost object or array is opened
  // with depth 1.
  bool value(std::size_t depth) {
    if (!more()) return false;
    switch (*at_) {
      case '{': return object(depth + 1);
      case '[': return array(depth + 1);
      case '"': return string() && reader_.string(text_);
      case 't': return literal("true") && reader_.boolean(true);
      case 'f': return literal("false") && reader_.boolean(false);
      case 'n': return literal("null") && reader_.null();
      default: return number();
    }
  }

  bool object(std::size_t depth) {
    // The 64th nested container is still read and the 65th is refused. This also bounds the
    // recursion through value(), object() and array().
    if (depth > kMaxJsonDepth) return false;
    ++at_;
    reader_.start_object(kUnknownSize);
    skip_space();
    if (take('}')) return reader_.end_object();
    while (true) {
      // Reached again after a comma, so a trailing comma as in {"a":1,} fails here because no
      // quote follows it.
      if (!more() || *at_ != '"' || !string()) return false;
      reader_.key(text_);
      skip_space();
      if (!take(':')) return false;
      skip_space();
      if (!value(depth)) return false;
      skip_space();
      if (take('}')) return reader_.end_object();
      if (!take(',')) return false;
      skip_space();
    }
  }

  bool array(std::size_t depth) {
    if (depth > kMaxJsonDepth) return false;
    ++at_;
    reader_.start_array(kUnknownSize);
    skip_space();
    if (take(']')) return reader_.end_array();
    while (true) {
      // After a trailing comma value() meets the closing bracket, takes it for a number and fails
      // on its missing digits.
      if (!value(depth)) return false;
      skip_space();
      if (take(']')) return reader_.end_array();
      if (!take(',')) return false;
      skip_space();
    }
  }

  // At the opening quote; the body goes to text_.
  bool string() {
    const char* start = ++at_;
    unsigned char seen = 0;
    while (more() && *at_ != '"') {
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '\\' || c < 0x20) return false;
      // Gathers the bits of all bytes, so one test of the top bit afterwards tells whether the
      // body is pure ASCII and can skip the UTF-8 check.
      seen |= c;
      ++at_;
    }
    if (!more()) return false;
    const std::string_view body(start, static_cast<std::size_t>(at_ - start));
    ++at_;
    if ((seen & 0x80) != 0 && !krev_core::is_valid_utf8(body)) return false;
    // The reader may have moved the last text out of text_, so it is filled afresh before use.
    text_.assign(body);
    return true;
  }

  bool literal(std::string_view word) {
    // The length is compared first so that the view does not run past end_. For `trueish` this
    // succeeds, and the caller then fails on the `i`.
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool number() {
    const bool negative = take('-');
    const char* digits = at_;
    std::uint64_t v = 0;
    while (more() && *at_ >= '0' && *at_ <= '9') v = v * 10 + static_cast<std::uint64_t>(*at_++ - '0');
    const auto n = static_cast<std::size_t>(at_ - digits);
    // Refuses a lone minus, more than 18 digits and leading zeros such as 007. A plain 0 passes,
    // and -0 is sent as a signed 0.
    if (n == 0 || n > kMaxDigits || (n > 1 && *digits == '0')) return false;
    if (more() && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) return false;
    // At 18 digits v stays below 10^18, so both the cast and the negation fit a signed 64-bit
    // integer.
    if (negative) return reader_.number_integer(-static_cast<std::int64_t>(v));
    return reader_.number_unsigned(v);
  }

  const char* at_;
  const char* end_;
  RecordReader& reader_;
  std::string text_;
};

// Moves the text out, so a field can be taken once. A null counts as a wrong type here, unlike in
// optional_text.
template <std::size_t N>
std::string require_text(Fields<N>& fields, std::size_t at, const std::array<std::string_view, N>& keys) {
  auto& v = fields[at];
  if (!v) throw FieldError{fmt_missing(keys[at])};
  if (v->kind != Field::Kind::String) throw FieldError{fmt_wrong(keys[at], "a string")};
  return std::move(v->text);
}

std::optional<std::string> optional_text(Fields<kTopKeys.size()>& fields, std::size_t at) {
  auto& v = fields[at];
  if (!v || v->kind == Field::Kind::Null) return std::nullopt;
  if (v->kind != Field::Kind::String) throw FieldError{fmt_wrong(kTopKeys[at], "a string")};
  return std::move(v->text);
}

// A missing field gives zero unless it is required. A field that is there must be an integer the
// target type can hold: 4294967296 for a std::uint32_t passes neither range check and reaches the
// throw at the end, as does a null.
template <class T, std::size_t N>
T integer(const Fields<N>& fields, std::size_t at, const std::array<std::string_view, N>& keys, bool required) {
  const auto& v = fields[at];
  if (!v) {
    if (required) throw FieldError{fmt_missing(keys[at])};
    return T{};
  }
  if (v->kind == Field::Kind::Unsigned) {
    if (std::in_range<T>(v->unsigned_value)) return static_cast<T>(v->unsigned_value);
  } else if (v->kind == Field::Kind::Signed) {
    if (std::in_range<T>(v->signed_value)) return static_cast<T>(v->signed_value);
  }
  throw FieldError{fmt_wrong(keys[at], "an integer in range")};
}

// Takes the texts out of the record, which is read once.
ReplayMeta parse_record(Record& record) {
  // The checks run in the order written and the first fault throws, so that order decides which
  // error a record with several faults reports.
  if (!record.is_object) throw FieldError{"metadata is not a JSON object"};
  auto& top = record.top;
  ReplayMeta meta;
  meta.clientVersionFromExe = require_text(top, kClientVersionFromExe, kTopKeys);
  meta.clientVersionFromXml = optional_text(top, kClientVersionFromXml).value_or("");
  meta.dateTime = require_text(top, kDateTime, kTopKeys);
  meta.gameType = optional_text(top, kGameType);
  meta.gameMode = integer<std::uint32_t>(top, kGameMode, kTopKeys, false);
  meta.duration = integer<std::uint32_t>(top, kDuration, kTopKeys, false);
  meta.mapId = integer<std::uint32_t>(top, kMapId, kTopKeys, false);
  meta.mapName = require_text(top, kMapName, kTopKeys);
  meta.mapDisplayName = optional_text(top, kMapDisplayName).value_or("");
  meta.scenario = optional_text(top, kScenario).value_or("");
  meta.scenarioConfigId = integer<std::uint32_t>(top, kScenarioConfigId, kTopKeys, false);
  meta.matchGroup = optional_text(top, kMatchGroup);
  meta.playerName = require_text(top, kPlayerName, kTopKeys);
  if (record.vehicles == Record::List::Missing) throw FieldError{fmt_missing("vehicles")};
  if (record.vehicles == Record::List::NotList) throw FieldError{fmt_wrong("vehicles", "a list")};
  meta.vehicles.reserve(record.entries.size());
  for (auto& entry : record.entries) {
    // Empty entries stand for list items that were not objects.
    if (!entry) throw FieldError{"vehicles: entry is not an object"};
    VehicleInfoMeta info;
    info.name = require_text(*entry, kName, kVehicleKeys);
    info.shipId = integer<std::uint64_t>(*entry, kShipId, kVehicleKeys, true);
    info.id = integer<std::int64_t>(*entry, kId, kVehicleKeys, true);
    info.relation = integer<std::uint32_t>(*entry, kRelation, kVehicleKeys, true);
    meta.vehicles.push_back(std::move(info));
  }
  return meta;
}

// The general parser's reading, which also names every fault.
std::expected<ReplayMeta, ParseError> read_record(std::string_view text) {
  Record record;
  RecordReader reader(record);
  try {
    // A syntax fault makes this false with the message kept in the reader; a well-formed text goes
    // on to parse_record, whose FieldError is caught below.
    if (!json::sax_parse(text.begin(), text.end(), &reader)) {
      return std::unexpected(parse_errors::InvalidJson{reader.error().value_or("invalid JSON")});
    }
    return parse_record(record);
  } catch (const json::exception& e) {
    return std::unexpected(parse_errors::InvalidJson{e.what()});
  } catch (const FieldError& e) {
    return std::unexpected(parse_errors::InvalidJson{e.text});
  }
}

}  // namespace

std::expected<ReplayMeta, ParseError> ReplayMeta::from_json(std::string_view text) {
  // Read from the parser's events: a document of every value would be built only to be copied from. The
  // plain reader keeps to the nesting limit itself; a text it reads has no escapes, so the count of
  // brackets below is its nesting.
  Record record;
  RecordReader plain(record);
  // Once the plain reader has accepted the text, a field fault is final: the general parser would
  // send the same events and meet the same fault.
  if (PlainJson(text, plain).read()) {
    try {
      return parse_record(record);
    } catch (const FieldError& e) {
      return std::unexpected(parse_errors::InvalidJson{e.text});
    }
  }
  // Starts over with a new Record, as the one above may hold half a reading.
  return detail::replay_meta_from_general_json(text);
}

namespace detail {

std::expected<ReplayMeta, ParseError> replay_meta_from_general_json(std::string_view text) {
  // Checked on the raw text before parsing, so a text nested too deep gets this error whatever
  // else is wrong with it.
  if (!krev_core::json_nesting_within(text, kMaxJsonDepth)) {
    return std::unexpected(parse_errors::InvalidJson{"nesting too deep"});
  }
  return read_record(text);
}

}  // namespace detail

ReplayMetaRef ReplayMeta::as_ref() const {
  ReplayMetaRef r;
  r.clientVersionFromExe = clientVersionFromExe;
  r.clientVersionFromXml = clientVersionFromXml;
  r.dateTime = dateTime;
  // An absent game type or match group leaves the reference's own default in place.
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
  // Points into this object, so the ReplayMeta must outlive the reference and stay where it is.
  r.vehicles = &vehicles;
  return r;
}

}  // namespace krev_replays
