/*
 * Reads expected ship statistics from JSON and rates battle totals against them. The Reader
 * receives parse events and keeps a stack with one frame per open container; the innermost frame
 * and the last member name decide what the next value means. Both the document and a ship's entry
 * may be written as an object or as an array. The first fault stops the read and is returned as
 * the error, so a partly read result never gets out.
 */
#include "krev_replay_insights/expected_values/expected_values.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cstddef>
#include <vector>

namespace krev_replay_insights::expected_values {
namespace {

using Json = nlohmann::json;

// The document is four levels deep; members the reader ignores may nest further, up to this.
constexpr std::size_t kMaxDepth = 64;

// The position here is also the member's bit in Frame::seen and its slot in values_. Array entries
// fill the same slots by position, so reordering the names would make the two forms disagree.
constexpr std::array<std::string_view, 3> kValueMembers{"average_damage_dealt", "average_frags", "win_rate"};

// Reads the document in one pass without building it: nlohmann keeps the last of two equal members
// silently, and a repeated member must fail the read here.
class Reader final : public nlohmann::json_sax<Json> {
 public:
  // Filled while parsing and meaningful only if the whole parse succeeds; from_json drops it
  // otherwise.
  ExpectedValuesData result;
  std::optional<ExpectedValuesError> error;

  bool null() override { return scalar(Scalar::Null, 0); }
  bool boolean(bool) override { return scalar(Scalar::Other, 0); }
  // Only a number written with a minus sign comes here, "-0" included.
  bool number_integer(number_integer_t value) override { return scalar(Scalar::Negative, static_cast<double>(value)); }
  // Passed twice because a double cannot hold every 64-bit integer: the time needs the exact
  // value, the statistics use the double.
  bool number_unsigned(number_unsigned_t value) override {
    return scalar(Scalar::Unsigned, static_cast<double>(value), value);
  }
  bool number_float(number_float_t value, const string_t&) override { return scalar(Scalar::Float, value); }
  bool string(string_t&) override { return scalar(Scalar::Other, 0); }
  bool binary(binary_t&) override { return scalar(Scalar::Other, 0); }

  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  // Decides the role of the value that follows. Each value in an object is preceded by its key, so
  // pending_ is always set anew and needs no reset when a nested container closes.
  bool key(string_t& name) override {
    Frame& frame = stack_.back();
    switch (frame.kind) {
      case FrameKind::Document:
        if (name == "time" || name == "data") {
          const std::size_t bit = name == "time" ? 0 : 1;
          // Only the two known names are checked for repeats; an ignored name may occur any number
          // of times.
          if (frame.seen & (1u << bit)) return fail(ExpectedValuesError::Kind::RepeatedMember, name);
          frame.seen |= 1u << bit;
          pending_ = bit == 0 ? Role::Time : Role::Data;
        } else {
          pending_ = Role::Ignored;
        }
        return true;
      case FrameKind::Data:
        // Held until the entry is complete, because store files it under this name only when the
        // entry's container closes.
        ship_ = std::move(name);
        pending_ = Role::Entry;
        return true;
      case FrameKind::EntryObject:
        pending_ = Role::Ignored;
        for (std::size_t i = 0; i < kValueMembers.size(); ++i) {
          if (name != kValueMembers[i]) continue;
          // A repeated member makes the object no valid entry, like any other fault in it.
          if (frame.seen & (1u << i)) return fail(ExpectedValuesError::Kind::InvalidEntry);
          frame.seen |= 1u << i;
          member_ = i;
          pending_ = Role::Value;
        }
        return true;
      // Arrays have no keys, so of these three only Skipped gets here in practice.
      case FrameKind::DocumentArray:
      case FrameKind::EntryArray:
      case FrameKind::Skipped: pending_ = Role::Ignored; return true;
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const Json::exception&) override {
    // A fault already recorded by a handler says more than a syntax error and is kept.
    if (!error)
      error = ExpectedValuesError(ExpectedValuesError::Kind::InvalidJson, "at byte " + std::to_string(position));
    return false;
  }

 private:
  enum class Scalar : std::uint8_t { Null, Unsigned, Negative, Float, Other };
  // What the next value is to the document.
  enum class Role : std::uint8_t { Document, Time, Data, Entry, Value, ArrayElement, Ignored, TooMany };
  enum class FrameKind : std::uint8_t { Document, DocumentArray, Data, EntryObject, EntryArray, Skipped };
  struct Frame {
    FrameKind kind;
    unsigned seen = 0;        // bits of the known members met so far
    // In a DocumentArray this counts the values met so far, whatever their type.
    std::size_t numbers = 0;  // array entry: elements that are numbers
    std::size_t nulls = 0;    // array entry: elements that are null
  };

  // The document as an array holds the time, then the data; a third value is one too many.
  Role role() {
    if (stack_.empty()) return Role::Document;
    switch (stack_.back().kind) {
      case FrameKind::DocumentArray: {
        Frame& frame = stack_.back();
        const std::size_t position = frame.numbers++;
        if (position == 0) return Role::Time;
        if (position == 1) return Role::Data;
        return Role::TooMany;
      }
      case FrameKind::EntryArray: return Role::ArrayElement;
      case FrameKind::Skipped: return Role::Ignored;
      default: return pending_;
    }
  }

  bool fail(ExpectedValuesError::Kind kind, std::string detail = {}) {
    error = ExpectedValuesError(kind, std::move(detail));
    return false;
  }

  // Handles a value that is not a container, according to its role. Time accepts unsigned integers
  // only: -5 and 1.5 both fail with InvalidTime, whereas the statistics take any number.
  bool scalar(Scalar kind, double number, std::uint64_t unsigned_value = 0) {
    const bool is_number = kind == Scalar::Unsigned || kind == Scalar::Negative || kind == Scalar::Float;
    switch (role()) {
      case Role::Document: return fail(ExpectedValuesError::Kind::NotAnObject);
      case Role::Time:
        if (kind != Scalar::Unsigned) return fail(ExpectedValuesError::Kind::InvalidTime);
        result.time = unsigned_value;
        return true;
      case Role::Data: return fail(ExpectedValuesError::Kind::InvalidData);
      case Role::Entry: return fail(ExpectedValuesError::Kind::InvalidEntry);
      case Role::Value:
        if (!is_number) return fail(ExpectedValuesError::Kind::InvalidEntry);
        values_[member_] = number;
        return true;
      case Role::ArrayElement: {
        Frame& frame = stack_.back();
        if (kind == Scalar::Null) {
          ++frame.nulls;
        } else if (is_number && frame.numbers < values_.size()) {
          values_[frame.numbers++] = number;
        } else {
          return fail(ExpectedValuesError::Kind::InvalidEntry);
        }
        return true;
      }
      case Role::Ignored: return true;
      case Role::TooMany: return fail(ExpectedValuesError::Kind::WrongLength, "more than 2");
    }
    return true;
  }

  bool open(bool object) {
    // Checked before the push, so 64 containers may be open at once and the 65th fails. Skipped
    // containers count too.
    if (stack_.size() >= kMaxDepth) return fail(ExpectedValuesError::Kind::TooDeep);
    // Stays Skipped for an ignored value. Whatever is nested in a Skipped frame is ignored as
    // well, so such a subtree is followed only to track its depth.
    FrameKind kind = FrameKind::Skipped;
    switch (role()) {
      case Role::Document: kind = object ? FrameKind::Document : FrameKind::DocumentArray; break;
      case Role::Time: return fail(ExpectedValuesError::Kind::InvalidTime);
      case Role::Data:
        if (!object) return fail(ExpectedValuesError::Kind::InvalidData);
        kind = FrameKind::Data;
        break;
      case Role::Entry: kind = object ? FrameKind::EntryObject : FrameKind::EntryArray; break;
      case Role::Value:
      case Role::ArrayElement: return fail(ExpectedValuesError::Kind::InvalidEntry);
      case Role::Ignored: break;
      case Role::TooMany: return fail(ExpectedValuesError::Kind::WrongLength, "more than 2");
    }
    stack_.push_back(Frame{kind});
    return true;
  }

  // Checks a container for completeness once its last value is in. The parser pairs each end with
  // a start, so the stack is not empty here.
  bool close() {
    const Frame frame = stack_.back();
    stack_.pop_back();
    switch (frame.kind) {
      case FrameKind::Document:
        // Bit 1 stands for "time" and bit 2 for "data", as set in key(). With both missing, "time"
        // is the one reported.
        if (!(frame.seen & 1u)) return fail(ExpectedValuesError::Kind::MissingMember, "time");
        if (!(frame.seen & 2u)) return fail(ExpectedValuesError::Kind::MissingMember, "data");
        return true;
      case FrameKind::DocumentArray:
        if (frame.numbers < 2) return fail(ExpectedValuesError::Kind::WrongLength, std::to_string(frame.numbers));
        return true;
      case FrameKind::EntryObject:
        // 7 is all three member bits. values_ is not cleared between entries, so this test is what
        // keeps an entry with a missing member from taking over the previous ship's number.
        if (frame.seen != 7u) return fail(ExpectedValuesError::Kind::InvalidEntry);
        store(ShipExpectedValues{values_[0], values_[1], values_[2]});
        return true;
      case FrameKind::EntryArray:
        if (frame.numbers == 3 && frame.nulls == 0) {
          store(ShipExpectedValues{values_[0], values_[1], values_[2]});
        } else if (frame.numbers == 0) {
          store(std::nullopt);
        } else {
          return fail(ExpectedValuesError::Kind::InvalidEntry);
        }
        return true;
      case FrameKind::Data:
      case FrameKind::Skipped: return true;
    }
    return true;
  }

  // A ship listed twice keeps its last entry.
  void store(ShipExpectedValuesEntry entry) { result.data.insert_or_assign(std::move(ship_), entry); }

  std::vector<Frame> stack_;
  Role pending_ = Role::Ignored;
  std::string ship_;
  // Slot in values_ for the coming value; valid only while pending_ is Value.
  std::size_t member_ = 0;
  std::array<double, 3> values_{};
};

}  // namespace

std::string ExpectedValuesError::to_string() const {
  switch (kind_) {
    case Kind::InvalidJson: return "expected values are not valid JSON (" + detail_ + ")";
    case Kind::TooDeep: return "expected values are nested too deeply";
    case Kind::NotAnObject: return "expected values are not a JSON object";
    case Kind::MissingMember: return "expected values lack the member \"" + detail_ + "\"";
    case Kind::RepeatedMember: return "expected values repeat the member \"" + detail_ + "\"";
    case Kind::InvalidTime: return "invalid value for \"time\": expected an unsigned integer";
    case Kind::InvalidData: return "invalid value for \"data\": expected an object";
    case Kind::InvalidEntry: return "data did not match any variant of untagged enum ShipExpectedValuesEntry";
    case Kind::WrongLength: return "invalid length " + detail_ + ", expected struct ExpectedValuesData with 2 elements";
  }
  return "invalid expected values";
}

// The parse returns false both for broken syntax and when a handler refuses a value. The recorded
// error tells them apart, and plain InvalidJson stands in when none was recorded.
std::expected<ExpectedValuesData, ExpectedValuesError> ExpectedValuesData::from_json(std::string_view text) {
  Reader reader;
  bool ok = false;
  try {
    ok = Json::sax_parse(text, &reader);
  } catch (const Json::exception&) {
    ok = false;
  }
  if (!ok) return std::unexpected(reader.error.value_or(ExpectedValuesError(ExpectedValuesError::Kind::InvalidJson)));
  return std::move(reader.result);
}

// The data is keyed by the id as decimal text, so 4276041424 is looked up as "4276041424". No
// value comes back for null data, for an unlisted ship or for one listed without values.
std::optional<ShipExpectedValues> expected_values_for_ship(const ExpectedValuesData* data, std::uint64_t ship_id) {
  if (data == nullptr) return std::nullopt;
  // The largest 64-bit id has 20 digits, so the conversion fits and its error code need not be
  // checked.
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, ship_id).ptr;
  const auto found = data->data.find(std::string_view(text, end));
  if (found == data->data.end()) return std::nullopt;
  return found->second;
}

std::optional<PersonalRating> ExpectedValuesData::rating(const ExpectedValuesData* data,
                                                         std::span<const ShipBattleTotals> totals) {
  RatingSums sums;
  for (const ShipBattleTotals& ship : totals) {
    const auto expected = expected_values_for_ship(data, ship.ship_id);
    // A ship without expected values is left out altogether: its battles add to neither the actual
    // nor the expected side.
    if (!expected) continue;
    sums.add(*expected, static_cast<double>(ship.damage), static_cast<double>(ship.frags), ship.wins, ship.battles);
  }
  return rating_of_sums(sums);
}

std::uint8_t ExpectedValuesData::rating_band(const ExpectedValuesData* data, std::span<const ShipBattleTotals> totals) {
  const auto rated = rating(data, totals);
  // No rating and a rating in some band stay distinct for callers that only keep the band.
  return rated ? rated->band : NO_RATING_BAND;
}

}  // namespace krev_replay_insights::expected_values
