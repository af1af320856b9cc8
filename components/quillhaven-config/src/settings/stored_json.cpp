/*
 * Turns JSON text into Value trees and writes JSON text back out. Parsing runs the nlohmann SAX
 * parser over the text while a builder assembles the tree from its events; the first failure ends
 * the parse and yields an error text instead of a tree. The read functions then check a Value's
 * kind and range and give either the C++ value or a message built from the caller's name for it.
 * Records go through a callback per field, so the caller decides how each member is decoded.
 * Writing works without a tree: the Writer appends to one string as its methods are called, so
 * calls must come in document order, with each key directly before its value.
 */
#include "quillhaven_config/settings/stored_json.hpp"

#include "db/json_errors.hpp"
#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace quillhaven_config::settings::stored {

Value::Value() = default;
Value::~Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;

namespace {

using Json = nlohmann::json;

// Builds a Value tree from the parser's events, keeping every member as given.
class Builder : public nlohmann::json_sax<Json> {
 public:
  Value root;
  std::string error;
  bool complete = false;  // a whole top-level value was read

  bool null() override { return put(Value{}); }
  bool boolean(bool b) override {
    Value v;
    v.kind = Value::Kind::Bool;
    v.boolean = b;
    return put(std::move(v));
  }
  // The parser sends literals with a minus sign here. Zero counts as unsigned, so "-0" becomes
  // UInt 0 and read_u64 accepts it, while "-5" becomes Int and is refused there as negative.
  bool number_integer(number_integer_t n) override {
    Value v;
    v.kind = n < 0 ? Value::Kind::Int : Value::Kind::UInt;
    v.int_value = n;
    v.uint_value = n < 0 ? 0 : static_cast<std::uint64_t>(n);
    return put(std::move(v));
  }
  bool number_unsigned(number_unsigned_t n) override {
    Value v;
    v.kind = Value::Kind::UInt;
    v.uint_value = n;
    return put(std::move(v));
  }
  // Integer literals too large for 64 bits also arrive here, as the parser falls back to a double.
  // 18446744073709551616 therefore becomes a Float, and the integer readers refuse it instead of
  // wrapping it.
  bool number_float(number_float_t d, const string_t&) override {
    Value v;
    v.kind = Value::Kind::Float;
    v.float_value = d;
    return put(std::move(v));
  }
  bool string(string_t& s) override {
    Value v;
    v.kind = Value::Kind::String;
    v.text = std::move(s);
    return put(std::move(v));
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Value::Kind::Object); }
  // The key waits in pending_key_ until its value is finished; put or open then moves it on.
  bool key(string_t& k) override {
    pending_key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Value::Kind::Array); }
  bool end_array() override { return close(); }
  // Text left over after a whole value, as in "1 2", is told apart by the complete flag, which put
  // has set by then. Returning false stops the parser.
  bool parse_error(std::size_t byte, const std::string&, const Json::exception&) override {
    if (error.empty()) {
      // The library's own message quotes the text it read; only the kind and place are kept.
      error = complete ? "trailing characters" : "invalid JSON";
      // The parser counts bytes from 1 and the position is taken from an offset from 0, hence the
      // minus one. A count of 0 is kept as it is, since subtracting would wrap the unsigned value.
      if (with_position_) error += " at " + db::json_text_position(text_, byte == 0 ? 0 : byte - 1);
    }
    return false;
  }

  Builder(std::string_view text, bool with_position) : text_(text), with_position_(with_position) {}

 private:
  // The new container is held on the stack and joins its parent only in close, once its contents
  // are complete. DEPTH_LIMIT containers may be open at once; the next one fails the parse, which
  // bounds the nesting of the finished tree.
  bool open(Value::Kind kind) {
    if (stack_.size() >= DEPTH_LIMIT) {
      error = "recursion limit exceeded";
      return false;
    }
    Value v;
    v.kind = kind;
    stack_.push_back(std::move(v));
    keys_.push_back(std::move(pending_key_));
    return true;
  }
  bool close() {
    Value v = std::move(stack_.back());
    stack_.pop_back();
    // The container's own key comes back before put, because the keys inside it have reused
    // pending_key_. For {"a":{"b":1}}, "a" is set aside when the inner object opens, "b" is used
    // up by the 1, and "a" is restored to attach the inner object.
    pending_key_ = std::move(keys_.back());
    keys_.pop_back();
    return put(std::move(v));
  }
  // Attaches a finished value to the innermost open container, or makes it the root when none is
  // open. Object members are appended without a search, so repeated names survive here and
  // read_record can report them.
  bool put(Value v) {
    if (stack_.empty()) {
      root = std::move(v);
      complete = true;
    } else if (stack_.back().kind == Value::Kind::Array) {
      stack_.back().items.push_back(std::move(v));
    } else {
      stack_.back().members.emplace_back(std::move(pending_key_), std::move(v));
    }
    return true;
  }

  std::string_view text_;
  bool with_position_;
  // Open containers, outermost first. keys_ runs parallel to it, holding the key each container
  // will have in its parent, so both must be pushed and popped together.
  std::vector<Value> stack_;
  std::vector<std::string> keys_;
  std::string pending_key_;
};

std::string quoted_name(std::string_view name) { return "`" + std::string(name) + "`"; }

std::string expected_text(std::string_view what, std::string_view expected) {
  return "invalid type for " + quoted_name(what) + ": expected " + std::string(expected);
}

}  // namespace

std::expected<Value, std::string> parse(std::string_view text, bool with_position) {
  Builder builder(text, with_position);
  const bool ok = Json::sax_parse(text, &builder, Json::input_format_t::json, /*strict=*/true);
  // A handler that returns false without setting an error, as binary does, still ends in a plain
  // "invalid JSON".
  if (!ok || !builder.error.empty()) {
    if (builder.error.empty()) return std::unexpected("invalid JSON");
    return std::unexpected(std::move(builder.error));
  }
  return std::move(builder.root);
}

std::expected<bool, std::string> read_bool(const Value& v, std::string_view what) {
  if (v.kind != Value::Kind::Bool) return std::unexpected(expected_text(what, "a boolean"));
  return v.boolean;
}

std::expected<std::string, std::string> read_string(const Value& v, std::string_view what) {
  if (!v.is_string()) return std::unexpected(expected_text(what, "a string"));
  return v.text;
}

// Negative integers get a message of their own; a float is refused even when it is whole, such as
// 3.0.
std::expected<std::uint64_t, std::string> read_u64(const Value& v, std::string_view what) {
  if (v.kind == Value::Kind::UInt) return v.uint_value;
  if (v.kind == Value::Kind::Int) return std::unexpected("invalid value for " + quoted_name(what) + ": negative");
  return std::unexpected(expected_text(what, "an unsigned integer"));
}

std::expected<std::uint32_t, std::string> read_u32(const Value& v, std::string_view what) {
  const auto n = KREV_TRY(read_u64(v, what));
  if (n > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected("invalid value for " + quoted_name(what) + ": expected u32");
  return static_cast<std::uint32_t>(n);
}

std::expected<std::int64_t, std::string> read_i64(const Value& v, std::string_view what) {
  if (v.kind == Value::Kind::Int) return v.int_value;
  // The parser gives non-negative numbers as UInt, so they need the upper check:
  // 9223372036854775807 passes and 9223372036854775808 is refused.
  if (v.kind == Value::Kind::UInt) {
    if (v.uint_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected("invalid value for " + quoted_name(what) + ": expected i64");
    return static_cast<std::int64_t>(v.uint_value);
  }
  return std::unexpected(expected_text(what, "an integer"));
}

// Integers are accepted as well, so "1" and "1.0" read alike. Those beyond 2^53 may be rounded.
std::expected<double, std::string> read_f64(const Value& v, std::string_view what) {
  switch (v.kind) {
    case Value::Kind::Int: return static_cast<double>(v.int_value);
    case Value::Kind::UInt: return static_cast<double>(v.uint_value);
    case Value::Kind::Float: return v.float_value;
    default: return std::unexpected(expected_text(what, "a number"));
  }
}

// One item that is not a string fails the whole list; the message names the list, not the item's
// place.
std::expected<std::vector<std::string>, std::string> read_strings(const Value& v, std::string_view what) {
  if (!v.is_array()) return std::unexpected(expected_text(what, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.items.size());
  for (const auto& item : v.items) out.push_back(KREV_TRY(read_string(item, what)));
  return out;
}

// Gives the index of the first exact, case-sensitive match, so the order of names must agree with
// what the caller maps the index to. The error lists the accepted names and leaves out the one
// that was read.
std::expected<std::size_t, std::string> variant_from_name(std::string_view name,
                                                          std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  std::string error = "unknown variant, expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) error += ", ";
    error += quoted_name(names[i]);
  }
  return std::unexpected(std::move(error));
}

// Accepts a variant without data in two forms, "Name" and {"Name":null}. An object whose single
// member holds something else, such as {"Name":1}, gets the unit variant message.
std::expected<std::size_t, std::string> read_variant(const Value& v, std::span<const std::string_view> names,
                                                     std::string_view type) {
  if (v.is_string()) return variant_from_name(v.text, names);
  if (v.is_object() && v.members.size() == 1 && v.members.front().second.is_null())
    return variant_from_name(v.members.front().first, names);
  if (v.is_object() && v.members.size() == 1) return std::unexpected("invalid type: expected unit variant");
  return std::unexpected("invalid type: expected " + std::string(type));
}

// Reads a record from an object by name or from an array by position. on_field runs in input order
// as values are met, so it may already have filled some fields when a later one fails; callers
// should use the result only on success.
std::expected<void, std::string> read_record(const Value& v, std::string_view struct_name,
                                             std::span<const Field> fields, const FieldReader& on_field,
                                             const std::function<std::size_t(std::string_view)>& field_from_name) {
  std::vector<bool> seen(fields.size(), false);
  if (v.is_object()) {
    for (const auto& [name, value] : v.members) {
      std::size_t index = fields.size();
      if (field_from_name) {
        index = field_from_name(name);
      } else {
        for (std::size_t i = 0; i < fields.size(); ++i)
          if (fields[i].name == name) index = i;
      }
      // Names that match no field are skipped. A field_from_name callback says the same by
      // returning fields.size() or more.
      if (index >= fields.size()) continue;
      // The check is on the index, so two different names that field_from_name maps to one field
      // also count as a duplicate.
      if (seen[index]) return std::unexpected("duplicate field " + quoted_name(fields[index].name));
      seen[index] = true;
      KREV_TRY(on_field(index, value));
    }
  } else if (v.is_array()) {
    if (v.items.size() > fields.size())
      return std::unexpected("invalid length " + std::to_string(v.items.size()) + ", expected struct " +
                             std::string(struct_name) + " with " + std::to_string(fields.size()) + " elements");
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      seen[i] = true;
      KREV_TRY(on_field(i, v.items[i]));
    }
    // A short array is fine when only optional fields are cut off. With three fields of which the
    // last is optional, two items pass, but one item is an invalid length.
    for (std::size_t i = v.items.size(); i < fields.size(); ++i)
      if (fields[i].required)
        return std::unexpected("invalid length " + std::to_string(v.items.size()) + ", expected struct " +
                               std::string(struct_name));
  } else {
    return std::unexpected("invalid type: expected struct " + std::string(struct_name));
  }
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].required && !seen[i]) return std::unexpected("missing field " + quoted_name(fields[i].name));
  return {};
}

// Runs before each key and value and writes the separator if one is due. A value right after its
// key needs none, so the flag is only cleared. Otherwise first_ has one entry per open container,
// true until something is written in it. In {"a":1,"b":2}, "a" clears the entry, 1 uses up
// after_key_, and "b" gets the comma.
void Writer::comma() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

Writer& Writer::begin_object() {
  // The separator belongs to the enclosing container, so it must be settled before the new entry
  // is pushed.
  comma();
  out_ += '{';
  first_.push_back(true);
  return *this;
}
Writer& Writer::end_object() {
  out_ += '}';
  // Each end needs its begin: popping an empty vector is undefined behaviour.
  first_.pop_back();
  return *this;
}
Writer& Writer::begin_array() {
  comma();
  out_ += '[';
  first_.push_back(true);
  return *this;
}
Writer& Writer::end_array() {
  out_ += ']';
  first_.pop_back();
  return *this;
}
Writer& Writer::key(std::string_view name) {
  comma();
  append_string(name);
  out_ += ':';
  after_key_ = true;
  return *this;
}
Writer& Writer::null() {
  comma();
  out_ += "null";
  return *this;
}
Writer& Writer::boolean(bool b) {
  comma();
  out_ += b ? "true" : "false";
  return *this;
}
Writer& Writer::u64(std::uint64_t n) {
  comma();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
  return *this;
}
Writer& Writer::i64(std::int64_t n) {
  comma();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
  return *this;
}

namespace {
// Gives the fewest digits that read back as the same F, so a float stays a float: 0.1f is written
// as 0.1, not with the digits of its double. 1.0 comes out as "1" and gets ".0" added, while 1e20
// comes out as "1e+20" and is left alone.
template <class F>
void append_shortest(std::string& out, F value) {
  char buf[40];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  const std::string_view text(buf, static_cast<std::size_t>(end - buf));
  out += text;
  // A float keeps a fraction mark, as the stored form and other readers of it expect.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}
}  // namespace

Writer& Writer::f64(double d) {
  // JSON has no form for NaN or infinity. This must return before comma(), because null() calls it
  // too and a second call would put a stray comma after the key.
  if (!std::isfinite(d)) return null();
  comma();
  append_shortest(out_, d);
  return *this;
}
Writer& Writer::f32(float f) {
  if (!std::isfinite(f)) return null();
  comma();
  append_shortest(out_, f);
  return *this;
}

Writer& Writer::string(std::string_view s) {
  comma();
  append_string(s);
  return *this;
}

void Writer::append_string(std::string_view s) {
  // Invalid UTF-8 is replaced rather than refused, so such text does not read back byte for byte.
  // The repaired copy needs a name of its own because text is only a view into it.
  const std::string lossy = krev_core::is_valid_utf8(s) ? std::string() : krev_core::utf8_lossy(s);
  const std::string_view text = lossy.empty() ? s : std::string_view(lossy);
  static constexpr char HEX[] = "0123456789abcdef";
  out_ += '"';
  // Runs of bytes that need no escape are copied whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed and
    // would be escaped as control characters, breaking multi-byte text.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        out_ += "\\u00";
        out_ += HEX[c >> 4];
        out_ += HEX[c & 0xf];
    }
  }
  out_.append(text.data() + run, text.size() - run);
  out_ += '"';
}

// The text goes in unchecked and unescaped, so it must be one complete JSON value.
Writer& Writer::raw(std::string_view json) {
  comma();
  out_ += json;
  return *this;
}

}  // namespace quillhaven_config::settings::stored
