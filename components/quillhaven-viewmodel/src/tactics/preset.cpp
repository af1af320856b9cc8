/*
 * Turns a TacticsPreset into indented JSON text and back. to_json builds a tree of Out nodes with
 * small builder functions, then print walks that tree into one string. from_json runs a single
 * Reader over the text from left to right, while read_record matches keys to a list of Field
 * callbacks that fill the preset. The Reader holds the position and nesting depth that the read
 * functions share, so each of them must stop just past the value it read. Both directions report
 * trouble by throwing inside and returning a PresetParseError at the public edge.
 */
#include "quillhaven_viewmodel/tactics/preset.hpp"

#include "krev_core/utf8.hpp"

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include <fmt/format.h>

namespace quillhaven_viewmodel::tactics {
namespace {

namespace pa = preset_annotation;

// ---- Writing: a small tree of output values, printed with two blanks per level ----

struct Out {
  // Raw text is printed with no quotes or escapes, which is why numbers, true, false and null use
  // it. User text must be a String, or a quote inside it would break the output.
  enum class Kind : std::uint8_t { Raw, String, Object, Array };
  Kind kind = Kind::Raw;
  std::string text;  // Raw: the literal as written; String: the unescaped text
  // Runs parallel to items: print reads keys[i] for items[i] without a check, so the two must grow
  // together, as object makes them do.
  std::vector<std::string> keys;  // Object: the key of each item
  std::vector<Out> items;
};
using Member = std::pair<std::string, Out>;

// Thrown by real and caught in to_json, so the builders in between can return plain Out values and
// need no error path of their own.
class NonFinite {};

Out raw(std::string text) { return Out{Out::Kind::Raw, std::move(text), {}, {}}; }
Out str(std::string_view text) { return Out{Out::Kind::String, std::string(text), {}, {}}; }
Out boolean(bool value) { return raw(value ? "true" : "false"); }
// An 8-bit color channel is promoted to int by std::to_string, so 65 is written as the digits 65
// and not as the letter A.
template <class I>
Out integer(I value) {
  return raw(std::to_string(value));
}

// The shortest text that reads back as the same float; integral values keep a ".0".
Out real(float value) {
  // JSON has no number form for NaN or infinity, so the whole write is given up at the first such
  // value.
  if (!std::isfinite(value)) throw NonFinite{};
  // The shortest form of a float is far below 64 characters, so to_chars cannot run out of room
  // and result.ec is not looked at.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // to_chars writes 3.0F as 3, which becomes 3.0 here. Text such as 1e+20 already has an exponent
  // and must stay as it is, since 1e+20.0 is not a number.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return raw(std::move(text));
}

// The list is taken by value so that keys and nested trees can be moved out of it. Members keep
// the given order, and a repeated key would be written twice.
Out object(std::vector<Member> members) {
  Out out{Out::Kind::Object, {}, {}, {}};
  for (auto& [key, value] : members) {
    out.keys.push_back(std::move(key));
    out.items.push_back(std::move(value));
  }
  return out;
}
Out array(std::vector<Out> items) { return Out{Out::Kind::Array, {}, {}, std::move(items)}; }

// Points are written as arrays of two numbers and colors as arrays of four integers, the same
// fixed lengths that read_point and read_color insist on.
Out point(const PresetPoint& p) { return array({real(p[0]), real(p[1])}); }
Out color(const PresetColor& c) { return array({integer(c[0]), integer(c[1]), integer(c[2]), integer(c[3])}); }
Out points(const std::vector<PresetPoint>& list) {
  std::vector<Out> items;
  for (const auto& p : list) items.push_back(point(p));
  return array(std::move(items));
}

// Works byte by byte and escapes quotes, backslashes and control characters. Bytes of multi-byte
// UTF-8 characters pass through as they are, so names stay legible in the output.
void write_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// indent is the level of the value itself: its items go one level deeper and its closing bracket
// returns to indent. The caller has already placed the start, so nothing is written before the
// value. The keys of a cap point sit at level 3, below root, list and object, and get six blanks.
// Empty objects and arrays stay on one line.
void print(std::string& out, const Out& value, std::size_t indent) {
  const auto newline = [&](std::size_t level) {
    out += '\n';
    out.append(level * 2, ' ');
  };
  switch (value.kind) {
    case Out::Kind::Raw: out += value.text; return;
    case Out::Kind::String: write_string(out, value.text); return;
    case Out::Kind::Object:
      if (value.items.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        if (i != 0) out += ',';
        newline(indent + 1);
        write_string(out, value.keys[i]);
        out += ": ";
        print(out, value.items[i], indent + 1);
      }
      newline(indent);
      out += '}';
      return;
    case Out::Kind::Array:
      if (value.items.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        if (i != 0) out += ',';
        newline(indent + 1);
        print(out, value.items[i], indent + 1);
      }
      newline(indent);
      out += ']';
      return;
  }
}

// Keys must match those in read_ship_config. If one were renamed on this side alone, the reader
// would skip it as unknown and then either fail for a missing field or, for a field such as
// vis_coeff, silently use the default.
Out ship_config(const PresetShipConfig& c) {
  const auto& f = c.range_filter;
  return object({{"param_id", integer(c.param_id)},
                 {"ship_name", str(c.ship_name)},
                 {"hull_name", str(c.hull_name)},
                 {"vis_coeff", real(c.vis_coeff)},
                 {"gm_coeff", real(c.gm_coeff)},
                 {"gs_coeff", real(c.gs_coeff)},
                 {"range_filter", object({{"detection", boolean(f.detection)},
                                          {"main_battery", boolean(f.main_battery)},
                                          {"secondary_battery", boolean(f.secondary_battery)},
                                          {"torpedo", boolean(f.torpedo)},
                                          {"radar", boolean(f.radar)},
                                          {"hydro", boolean(f.hydro)}})}});
}

// Gives an object with a single member: the key names the variant and the value holds its fields,
// as in {"Line": {"start": ...}}. read_annotation accepts just this shape, and the keys must be
// spelled as in kVariantNames. The overloads all return Member because std::visit needs one result
// type.
Out annotation(const PresetAnnotation& a) {
  struct Visit {
    // A ship without a config is written with an explicit null, which read_optional_config turns
    // back into an empty optional.
    Member operator()(const pa::Ship& s) const {
      return {"Ship", object({{"pos", point(s.pos)},
                              {"yaw", real(s.yaw)},
                              {"species", str(s.species)},
                              {"friendly", boolean(s.friendly)},
                              {"config", s.config ? ship_config(*s.config) : raw("null")}})};
    }
    Member operator()(const pa::FreehandStroke& s) const {
      return {"FreehandStroke", object({{"points", points(s.points)}, {"color", color(s.color)}, {"width", real(s.width)}})};
    }
    Member operator()(const pa::Line& s) const {
      return {"Line", object({{"start", point(s.start)},
                              {"end", point(s.end)},
                              {"color", color(s.color)},
                              {"width", real(s.width)}})};
    }
    Member operator()(const pa::Circle& s) const {
      return {"Circle", object({{"center", point(s.center)},
                                {"radius", real(s.radius)},
                                {"color", color(s.color)},
                                {"width", real(s.width)},
                                {"filled", boolean(s.filled)}})};
    }
    Member operator()(const pa::Rectangle& s) const {
      return {"Rectangle", object({{"center", point(s.center)},
                                   {"half_size", point(s.half_size)},
                                   {"rotation", real(s.rotation)},
                                   {"color", color(s.color)},
                                   {"width", real(s.width)},
                                   {"filled", boolean(s.filled)}})};
    }
    Member operator()(const pa::Triangle& s) const {
      return {"Triangle", object({{"center", point(s.center)},
                                  {"radius", real(s.radius)},
                                  {"rotation", real(s.rotation)},
                                  {"color", color(s.color)},
                                  {"width", real(s.width)},
                                  {"filled", boolean(s.filled)}})};
    }
    Member operator()(const pa::Arrow& s) const {
      return {"Arrow", object({{"points", points(s.points)}, {"color", color(s.color)}, {"width", real(s.width)}})};
    }
    Member operator()(const pa::Measurement& s) const {
      return {"Measurement", object({{"start", point(s.start)},
                                     {"end", point(s.end)},
                                     {"color", color(s.color)},
                                     {"width", real(s.width)}})};
    }
  };
  return object({std::visit(Visit{}, a)});
}

// ---- Reading: a strict pull reader; failures unwind to from_json as one exception ----

constexpr std::size_t kDepthLimit = 128;
// The position of a name is the case number in read_variant, so the two must be changed together.
// Ship is 0 and Measurement, at 7, is handled by the default branch; a ninth name without its own
// case would be read as a Measurement.
constexpr std::array<std::string_view, 8> kVariantNames = {"Ship",     "FreehandStroke", "Line",  "Circle",
                                                           "Rectangle", "Triangle",      "Arrow", "Measurement"};

// Thrown by Reader::fail alone and caught in from_json. The message already includes the line and
// column.
struct Failure {
  std::string message;
};

// A number as written: its text, and whether it is an integer literal.
struct Number {
  // A view into the Reader's text and not a copy, so it is valid only while that text is alive.
  std::string_view text;
  // A dot or an exponent clears it, so 1.0 and 1e2 do not count as integers although their values
  // are whole.
  bool integral = false;
};

// Walks the text with one position and no way back except in describe_next, which restores it.
// peek and at_end skip blanks but consume nothing else, so a caller can look at the next
// character, choose a branch and only then read. The text is not owned and must outlive the
// Reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Line and column are worked out only here, by scanning again from the start, so successful
  // reading pays nothing for them. Lines count from 1; the column is the number of bytes consumed
  // since the last newline. The position is where reading stopped, which for a bad token is often
  // just past it.
  [[noreturn]] void fail(const std::string& message) const {
    std::size_t line = 1;
    std::size_t column = 0;
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    throw Failure{fmt::format("{} at line {} column {}", message, line, column)};
  }

  void skip_ws() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  // The next significant character, or 0 at the end.
  char peek() {
    skip_ws();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  // Looks at the position itself, so unlike peek it can tell the real end from a zero byte in the
  // text.
  bool at_end() {
    skip_ws();
    return pos_ >= text_.size();
  }
  // Moves on without a bounds check; call it only after peek has shown that a character is there.
  void consume() { ++pos_; }

  // Skips blanks before comparing. `what` names the enclosing construct and is used only when the
  // text has ended.
  void expect(char c, std::string_view what) {
    if (peek() != c) {
      if (at_end()) fail("EOF while parsing " + std::string(what));
      fail(fmt::format("expected `{}`", c));
    }
    consume();
  }

  // Called for each opening bracket, with leave at the matching close, so that recursion on nested
  // input stays bounded: 128 open levels are accepted and the 129th fails. After a failure no
  // leave is needed, because the exception ends the use of this Reader.
  void enter() {
    if (++depth_ > kDepthLimit) fail("recursion limit exceeded");
  }
  void leave() { --depth_; }

  // Returns the text with its escapes resolved and leaves the position after the closing quote.
  // Bytes outside escapes are copied one by one. Raw control characters are refused, so a line
  // break inside a string must be written as an escape.
  std::string read_string() {
    expect('"', "a string");
    std::string out;
    while (true) {
      if (pos_ >= text_.size()) fail("EOF while parsing a string");
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) fail("EOF while parsing a string");
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          char32_t unit = read_hex4();
          if (unit >= 0xDC00 && unit <= 0xDFFF) fail("lone leading surrogate in hex escape");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u") fail("unexpected end of hex escape");
            pos_ += 2;
            const char32_t low = read_hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          krev_core::append_utf8(out, unit);
          break;
        }
        default: fail("invalid escape");
      }
    }
  }

  // Checks the JSON number grammar and returns the slice unconverted, leaving the choice of type
  // and range to the caller. A lone minus, 1. and 1e all fail, because each digit run must hold at
  // least one digit.
  Number read_number() {
    skip_ws();
    const std::size_t start = pos_;
    bool integral = true;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    const std::size_t int_start = pos_;
    if (digits() == 0) fail("invalid number");
    // Zero may stand alone but may not lead other digits: 0 and 0.5 pass, while 01 has two digits
    // from int_start and fails.
    if (pos_ - int_start > 1 && text_[int_start] == '0') fail("invalid number");
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      integral = false;
      if (digits() == 0) fail("invalid number");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      integral = false;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits() == 0) fail("invalid number");
    }
    return {text_.substr(start, pos_ - start), integral};
  }

  // How a value of the wrong kind is named in "invalid type" messages; consumes nothing.
  std::string describe_next() {
    const char c = peek();
    // Saved after peek has skipped the blanks, so once it is restored the error points at the
    // start of the value. A string that is itself broken fails inside read_string instead, with
    // that message and position.
    const std::size_t keep = pos_;
    std::string out;
    switch (c) {
      case '"': out = "string \"" + read_string() + "\""; break;
      case '{': out = "map"; break;
      case '[': out = "sequence"; break;
      case 't': out = "boolean `true`"; break;
      case 'f': out = "boolean `false`"; break;
      case 'n': out = "null"; break;
      default: {
        if (c == '-' || (c >= '0' && c <= '9')) {
          const Number n = read_number();
          out = (n.integral ? "integer `" : "floating point `") + std::string(n.text) + "`";
        } else if (c == '\0') {
          pos_ = keep;
          fail("EOF while parsing a value");
        } else {
          fail("expected value");
        }
      }
    }
    pos_ = keep;
    return out;
  }

  // Call it while the unwanted value is still unread, since describe_next has to look at it. At
  // the end of the text the EOF message wins, because describe_next fails before this message is
  // put together.
  [[noreturn]] void invalid_type(std::string_view expected) {
    fail("invalid type: " + describe_next() + ", expected " + std::string(expected));
  }

  // Compares at the current position without skipping blanks, so peek has to come first. It
  // returns true or fails, which lets read_bool negate the result for false. What follows the word
  // is left to the caller: in truex the x is then rejected where a comma or bracket should be.
  bool read_literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) fail("expected ident");
    pos_ += word.size();
    return true;
  }

  // Reads one value of any kind and drops it, for keys that read_record does not know. Syntax and
  // depth are still enforced, so broken content under an unknown key fails the whole preset.
  void skip_value() {
    const char c = peek();
    if (c == '"') {
      read_string();
    } else if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      enter();
      consume();
      if (peek() == close) {
        consume();
      } else {
        while (true) {
          if (c == '{') {
            if (peek() != '"') fail("key must be a string");
            read_string();
            expect(':', "an object");
          }
          skip_value();
          const char next = peek();
          if (next == ',') {
            consume();
            // Going round again makes a trailing comma fail without a check of its own: an object
            // then finds } where a key must start, and a list finds ] where a value must start.
            continue;
          }
          if (next == close) {
            consume();
            break;
          }
          if (next == '\0') fail(c == '{' ? "EOF while parsing an object" : "EOF while parsing a list");
          fail(c == '{' ? "expected `,` or `}`" : "expected `,` or `]`");
        }
      }
      leave();
    } else if (c == 't') {
      read_literal("true");
    } else if (c == 'f') {
      read_literal("false");
    } else if (c == 'n') {
      read_literal("null");
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      read_number();
    } else if (c == '\0') {
      fail("EOF while parsing a value");
    } else {
      fail("expected value");
    }
  }

  std::size_t pos() const { return pos_; }

 private:
  // Reads exactly four hex digits in either case, the highest first, each shifting the earlier
  // ones up by four bits: 00e9 gives 0xE9. It works on pos_ directly, since blanks are not allowed
  // inside an escape.
  char32_t read_hex4() {
    if (pos_ + 4 > text_.size()) fail("EOF while parsing a string");
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      value <<= 4;
      if (h >= '0' && h <= '9') {
        value |= static_cast<char32_t>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        value |= static_cast<char32_t>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        value |= static_cast<char32_t>(h - 'A' + 10);
      } else {
        fail("invalid escape");
      }
    }
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
};

// ---- Typed values ----

template <class I>
I read_integer(Reader& r, std::string_view type_name) {
  const char c = r.peek();
  if (!(c == '-' || (c >= '0' && c <= '9'))) r.invalid_type(type_name);
  const std::size_t keep = r.pos();
  const Number n = r.read_number();
  // A whole value written as 2.0 or 2e0 is still refused for an integer field; only plain digits
  // with an optional minus are accepted.
  if (!n.integral) {
    static_cast<void>(keep);
    r.fail("invalid type: floating point `" + std::string(n.text) + "`, expected " + std::string(type_name));
  }
  I value{};
  const auto result = std::from_chars(n.text.data(), n.text.data() + n.text.size(), value);
  if (result.ec != std::errc{} || result.ptr != n.text.data() + n.text.size()) {
    r.fail("invalid value: integer `" + std::string(n.text) + "`, expected " + std::string(type_name));
  }
  return value;
}

// Accepts integer literals too, so 3 and 3.0 give the same value. The text is parsed straight to
// float with no step through double, so the digits written by real give back the same float.
float read_f32(Reader& r) {
  const char c = r.peek();
  if (!(c == '-' || (c >= '0' && c <= '9'))) r.invalid_type("f32");
  const Number n = r.read_number();
  float value = 0;
  const auto result = std::from_chars(n.text.data(), n.text.data() + n.text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Out of range for a float: the nearest is zero or an infinity.
    const bool negative = n.text.front() == '-';
    const bool tiny = n.text.find("e-") != std::string_view::npos || n.text.find("E-") != std::string_view::npos;
    value = tiny ? (negative ? -0.0F : 0.0F)
                 : (negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity());
  }
  return value;
}

bool read_bool(Reader& r) {
  const char c = r.peek();
  if (c == 't') return r.read_literal("true");
  if (c == 'f') return !r.read_literal("false");
  r.invalid_type("a boolean");
}

// Checking the quote first gives a message that names the wrong kind found, instead of the bare
// expected-character message of read_string.
std::string read_text(Reader& r) {
  if (r.peek() != '"') r.invalid_type("a string");
  return r.read_string();
}

// A fixed-length array of `count` values.
template <class T, std::size_t N, class ReadOne>
std::array<T, N> read_fixed(Reader& r, ReadOne read_one) {
  const std::string expectation = fmt::format("an array of length {}", N);
  if (r.peek() != '[') r.invalid_type(expectation);
  r.enter();
  r.consume();
  std::array<T, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    // Too few values are reported with the number found: a point written as [1.0] stops here at i
    // = 1 and gives invalid length 1.
    if (r.peek() == ']') r.fail(fmt::format("invalid length {}, expected {}", i, expectation));
    if (i != 0) r.expect(',', "a list");
    if (r.peek() == ']') r.fail("trailing comma");
    out[i] = read_one(r);
  }
  // Only the first surplus value is noticed, not counted further: a point with four values is
  // reported as length 3.
  if (r.peek() == ',') r.fail(fmt::format("invalid length {}, expected {}", N + 1, expectation));
  r.expect(']', "a list");
  r.leave();
  return out;
}

PresetPoint read_point(Reader& r) { return read_fixed<float, 2>(r, read_f32); }
PresetColor read_color(Reader& r) {
  return read_fixed<std::uint8_t, 4>(r, [](Reader& in) { return read_integer<std::uint8_t>(in, "u8"); });
}

// Reads a list of any length. The empty list has to be settled before the loop, because the loop
// demands a value at the start of each round; so [] is accepted while [1,] is refused as a
// trailing comma.
template <class T, class ReadOne>
std::vector<T> read_list(Reader& r, ReadOne read_one) {
  if (r.peek() != '[') r.invalid_type("a sequence");
  r.enter();
  r.consume();
  std::vector<T> out;
  if (r.peek() == ']') {
    r.consume();
    r.leave();
    return out;
  }
  while (true) {
    out.push_back(read_one(r));
    const char next = r.peek();
    if (next == ',') {
      r.consume();
      if (r.peek() == ']') r.fail("trailing comma");
      continue;
    }
    if (next == ']') break;
    if (next == '\0') r.fail("EOF while parsing a list");
    r.fail("expected `,` or `]`");
  }
  r.consume();
  r.leave();
  return out;
}

// One field of a record: how to read it, and how to fill it when absent (none: required).
struct Field {
  std::string_view name;
  // The callbacks refer to variables of the function that builds the list, so a Field must not be
  // kept beyond its read_record call.
  std::function<void(Reader&)> read;
  std::function<void()> fill_default;  // empty for a required field
};

// A record as an object (keys in any order, unknown keys skipped) or as an array of values in field order.
void read_record(Reader& r, std::string_view expectation, std::string_view length_text,
                 const std::vector<Field>& fields) {
  const char c = r.peek();
  if (c == '{') {
    r.enter();
    r.consume();
    // Serves two purposes: it catches a known key that appears twice, and after the closing brace
    // it shows which fields still need a default. Repeated unknown keys are not tracked and are
    // simply skipped.
    std::vector<bool> seen(fields.size(), false);
    if (r.peek() != '}') {
      while (true) {
        if (r.peek() != '"') {
          if (r.at_end()) r.fail("EOF while parsing an object");
          r.fail("key must be a string");
        }
        const std::string key = r.read_string();
        r.expect(':', "an object");
        bool known = false;
        for (std::size_t i = 0; i < fields.size(); ++i) {
          if (fields[i].name != key) continue;
          if (seen[i]) r.fail("duplicate field `" + key + "`");
          seen[i] = true;
          known = true;
          fields[i].read(r);
          break;
        }
        if (!known) r.skip_value();
        const char next = r.peek();
        if (next == ',') {
          r.consume();
          // The next round demands a quote, so a comma just before } fails with the message about
          // keys.
          continue;
        }
        if (next == '}') break;
        if (next == '\0') r.fail("EOF while parsing an object");
        r.fail("expected `,` or `}`");
      }
    }
    r.consume();
    r.leave();
    // Can only run once the whole object is read, because keys may come in any order. Required
    // fields are checked in list order, so the first one missing is the one named.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (seen[i]) continue;
      if (!fields[i].fill_default) r.fail("missing field `" + std::string(fields[i].name) + "`");
      fields[i].fill_default();
    }
    return;
  }
  if (c == '[') {
    r.enter();
    r.consume();
    std::size_t i = 0;
    for (; i < fields.size(); ++i) {
      if (r.peek() == ']') break;
      if (i != 0) {
        r.expect(',', "a list");
        if (r.peek() == ']') r.fail("trailing comma");
      }
      fields[i].read(r);
    }
    // A short array is accepted if the fields left over all have defaults. A cap point with five
    // values gets frozen = false; one with four fails with invalid length 4, because team_id is
    // required. This is why fields with defaults are useful only at the end of a list for the
    // array form.
    for (std::size_t rest = i; rest < fields.size(); ++rest) {
      if (!fields[rest].fill_default) r.fail(fmt::format("invalid length {}, expected {}", i, length_text));
      fields[rest].fill_default();
    }
    // A comma after the last field means surplus values. The length reported is one more than the
    // field count, however many follow.
    if (r.peek() == ',') r.fail(fmt::format("invalid length {}, expected fewer elements in array", fields.size() + 1));
    r.expect(']', "a list");
    r.leave();
    return;
  }
  r.invalid_type(expectation);
}

// Makes a fill_default that holds its own copy of the value and a reference to the target. It
// assigns only when read_record finds the field absent, so a value that was read is not
// overwritten.
template <class T>
std::function<void()> set_to(T& target, T value) {
  return [&target, value] { target = value; };
}

// The list order is also the order of values in the array form, so moving an entry changes what
// such input means. An empty {} as the third part gives an empty function, which marks the field
// as required; here only frozen may be left out.
PresetCapPoint read_cap_point(Reader& r) {
  PresetCapPoint p;
  read_record(r, "struct PresetCapPoint", "struct PresetCapPoint with 6 elements",
              {{"index", [&](Reader& in) { p.index = read_integer<std::uint64_t>(in, "u64"); }, {}},
               {"world_x", [&](Reader& in) { p.world_x = read_f32(in); }, {}},
               {"world_z", [&](Reader& in) { p.world_z = read_f32(in); }, {}},
               {"radius", [&](Reader& in) { p.radius = read_f32(in); }, {}},
               {"team_id", [&](Reader& in) { p.team_id = read_integer<std::int64_t>(in, "i64"); }, {}},
               {"frozen", [&](Reader& in) { p.frozen = read_bool(in); }, set_to(p.frozen, false)}});
  return p;
}

// No flag is required, so {} and [] are both valid and give a filter with all six flags false.
PresetRangeFilter read_range_filter(Reader& r) {
  PresetRangeFilter f;
  // The returned lambda refers to the caller's bool itself and not to the parameter, so it stays
  // usable after flag has returned. Taking target by value would break that. The helpers in
  // read_variant work the same way.
  const auto flag = [](bool& target) { return [&target](Reader& in) { target = read_bool(in); }; };
  read_record(r, "struct PresetRangeFilter", "struct PresetRangeFilter with 6 elements",
              {{"detection", flag(f.detection), set_to(f.detection, false)},
               {"main_battery", flag(f.main_battery), set_to(f.main_battery, false)},
               {"secondary_battery", flag(f.secondary_battery), set_to(f.secondary_battery, false)},
               {"torpedo", flag(f.torpedo), set_to(f.torpedo, false)},
               {"radar", flag(f.radar), set_to(f.radar, false)},
               {"hydro", flag(f.hydro), set_to(f.hydro, false)}});
  return f;
}

// Only param_id and ship_name are required. The three coefficients fall back to 1.0 and hull_name
// to an empty string when their keys are absent; a key that is present must have the right type,
// so null is not accepted for them.
PresetShipConfig read_ship_config(Reader& r) {
  PresetShipConfig c;
  read_record(r, "struct PresetShipConfig", "struct PresetShipConfig with 7 elements",
              {{"param_id", [&](Reader& in) { c.param_id = read_integer<std::uint64_t>(in, "u64"); }, {}},
               {"ship_name", [&](Reader& in) { c.ship_name = read_text(in); }, {}},
               {"hull_name", [&](Reader& in) { c.hull_name = read_text(in); }, set_to(c.hull_name, std::string())},
               {"vis_coeff", [&](Reader& in) { c.vis_coeff = read_f32(in); }, set_to(c.vis_coeff, 1.0F)},
               {"gm_coeff", [&](Reader& in) { c.gm_coeff = read_f32(in); }, set_to(c.gm_coeff, 1.0F)},
               {"gs_coeff", [&](Reader& in) { c.gs_coeff = read_f32(in); }, set_to(c.gs_coeff, 1.0F)},
               {"range_filter", [&](Reader& in) { c.range_filter = read_range_filter(in); },
                set_to(c.range_filter, PresetRangeFilter{})}});
  return c;
}

// The first letter is enough to decide, since a record starts with { or [. Another word beginning
// with n then fails in read_literal.
std::optional<PresetShipConfig> read_optional_config(Reader& r) {
  if (r.peek() == 'n') {
    r.read_literal("null");
    return std::nullopt;
  }
  return read_ship_config(r);
}

std::string variant_expectation(std::string_view name) {
  return "struct variant PresetAnnotation::" + std::string(name);
}
// Used when the array form has too few values; variant_expectation serves when the value is
// neither an object nor an array.
std::string variant_length(std::string_view name, std::size_t count) {
  return fmt::format("struct variant PresetAnnotation::{} with {} elements", name, count);
}

// `which` must be a valid index into kVariantNames, as variant_index returns. The count passed to
// variant_length only feeds the error text and has to be kept equal to the number of listed fields
// by hand.
PresetAnnotation read_variant(Reader& r, std::size_t which) {
  const std::string_view name = kVariantNames[which];
  const auto e = variant_expectation(name);
  const auto pt = [](PresetPoint& target) { return [&target](Reader& in) { target = read_point(in); }; };
  const auto col = [](PresetColor& target) { return [&target](Reader& in) { target = read_color(in); }; };
  const auto f32 = [](float& target) { return [&target](Reader& in) { target = read_f32(in); }; };
  const auto flag = [](bool& target) { return [&target](Reader& in) { target = read_bool(in); }; };
  const auto list = [](std::vector<PresetPoint>& target) {
    return [&target](Reader& in) { target = read_list<PresetPoint>(in, read_point); };
  };
  switch (which) {
    case 0: {
      // config may be null or missing altogether, and both leave the optional empty. The other
      // four fields are required.
      pa::Ship s;
      read_record(r, e, variant_length(name, 5),
                  {{"pos", pt(s.pos), {}},
                   {"yaw", f32(s.yaw), {}},
                   {"species", [&](Reader& in) { s.species = read_text(in); }, {}},
                   {"friendly", flag(s.friendly), {}},
                   {"config", [&](Reader& in) { s.config = read_optional_config(in); },
                    [&s] { s.config.reset(); }}});
      return s;
    }
    // No field has a default from this case down, so leaving out a color or width fails instead of
    // falling back to some value.
    case 1: {
      pa::FreehandStroke s;
      read_record(r, e, variant_length(name, 3),
                  {{"points", list(s.points), {}}, {"color", col(s.color), {}}, {"width", f32(s.width), {}}});
      return s;
    }
    case 2: {
      pa::Line s;
      read_record(r, e, variant_length(name, 4),
                  {{"start", pt(s.start), {}}, {"end", pt(s.end), {}}, {"color", col(s.color), {}},
                   {"width", f32(s.width), {}}});
      return s;
    }
    case 3: {
      pa::Circle s;
      read_record(r, e, variant_length(name, 5),
                  {{"center", pt(s.center), {}}, {"radius", f32(s.radius), {}}, {"color", col(s.color), {}},
                   {"width", f32(s.width), {}}, {"filled", flag(s.filled), {}}});
      return s;
    }
    case 4: {
      pa::Rectangle s;
      read_record(r, e, variant_length(name, 6),
                  {{"center", pt(s.center), {}}, {"half_size", pt(s.half_size), {}}, {"rotation", f32(s.rotation), {}},
                   {"color", col(s.color), {}}, {"width", f32(s.width), {}}, {"filled", flag(s.filled), {}}});
      return s;
    }
    case 5: {
      pa::Triangle s;
      read_record(r, e, variant_length(name, 6),
                  {{"center", pt(s.center), {}}, {"radius", f32(s.radius), {}}, {"rotation", f32(s.rotation), {}},
                   {"color", col(s.color), {}}, {"width", f32(s.width), {}}, {"filled", flag(s.filled), {}}});
      return s;
    }
    case 6: {
      pa::Arrow s;
      read_record(r, e, variant_length(name, 3),
                  {{"points", list(s.points), {}}, {"color", col(s.color), {}}, {"width", f32(s.width), {}}});
      return s;
    }
    // Takes index 7, Measurement, and also gives each path through the switch a return.
    default: {
      pa::Measurement s;
      read_record(r, e, variant_length(name, 4),
                  {{"start", pt(s.start), {}}, {"end", pt(s.end), {}}, {"color", col(s.color), {}},
                   {"width", f32(s.width), {}}});
      return s;
    }
  }
}

// The match is exact, including case: line is unknown where Line is meant. An unknown name does
// not return, since fail throws after listing the accepted names in table order.
std::size_t variant_index(Reader& r, const std::string& key) {
  for (std::size_t i = 0; i < kVariantNames.size(); ++i) {
    if (kVariantNames[i] == key) return i;
  }
  std::string names;
  for (std::size_t i = 0; i < kVariantNames.size(); ++i) {
    if (i != 0) names += ", ";
    names += "`" + std::string(kVariantNames[i]) + "`";
  }
  r.fail("unknown variant `" + key + "`, expected one of " + names);
}

PresetAnnotation read_annotation(Reader& r) {
  const char c = r.peek();
  if (c == '"') {
    const std::string key = r.read_string();
    // Called only for its check: a misspelled name gets the list of variants, while a correct one
    // such as "Line" goes on to the next failure, because a bare name carries no fields.
    variant_index(r, key);
    r.fail("invalid type: unit variant, expected struct variant");
  }
  if (c != '{') r.invalid_type("enum PresetAnnotation");
  r.enter();
  r.consume();
  if (r.peek() != '"') {
    if (r.peek() == '}') r.fail("invalid type: map, expected variant identifier");
    r.fail("key must be a string");
  }
  const std::string key = r.read_string();
  const std::size_t which = variant_index(r, key);
  r.expect(':', "an object");
  PresetAnnotation value = read_variant(r, which);
  // The object must hold exactly one variant, so a comma with a second key is refused here too.
  if (r.peek() != '}') {
    if (r.at_end()) r.fail("EOF while parsing an object");
    r.fail("expected `}`");
  }
  r.consume();
  r.leave();
  return value;
}

}  // namespace

// Fails only when a float in the cap points or annotations is not finite; partial text is then
// dropped, not returned. Both lists keep their order, and empty ones are written as [].
std::expected<std::string, PresetParseError> TacticsPreset::to_json() const {
  try {
    std::vector<Out> caps;
    for (const auto& p : cap_points) {
      caps.push_back(object({{"index", integer(p.index)},
                             {"world_x", real(p.world_x)},
                             {"world_z", real(p.world_z)},
                             {"radius", real(p.radius)},
                             {"team_id", integer(p.team_id)},
                             {"frozen", boolean(p.frozen)}}));
    }
    std::vector<Out> drawn;
    for (const auto& a : annotations) drawn.push_back(annotation(a));
    const Out root = object({{"name", str(name)},
                             {"map_name", str(map_name)},
                             {"map_id", integer(map_id)},
                             {"cap_points", array(std::move(caps))},
                             {"annotations", array(std::move(drawn))}});
    std::string out;
    print(out, root, 0);
    return out;
  } catch (const NonFinite&) {
    return std::unexpected(PresetParseError{"a number of the preset is not finite and could not be read back"});
  }
}

// All five top-level fields are required, though the two lists may be empty. The preset is filled
// in place while reading, but it is returned only after the whole text has passed; on a failure
// the half-filled one is discarded.
std::expected<TacticsPreset, PresetParseError> TacticsPreset::from_json(std::string_view text) {
  try {
    Reader r(text);
    TacticsPreset preset;
    read_record(r, "struct TacticsPreset", "struct TacticsPreset with 5 elements",
                {{"name", [&](Reader& in) { preset.name = read_text(in); }, {}},
                 {"map_name", [&](Reader& in) { preset.map_name = read_text(in); }, {}},
                 {"map_id", [&](Reader& in) { preset.map_id = read_integer<std::uint32_t>(in, "u32"); }, {}},
                 {"cap_points",
                  [&](Reader& in) { preset.cap_points = read_list<PresetCapPoint>(in, read_cap_point); }, {}},
                 {"annotations",
                  [&](Reader& in) { preset.annotations = read_list<PresetAnnotation>(in, read_annotation); }, {}}});
    // Blanks after the record are allowed, and anything else, such as a second object, is an
    // error.
    if (!r.at_end()) r.fail("trailing characters");
    return preset;
  } catch (const Failure& failure) {
    return std::unexpected(PresetParseError{failure.message});
  }
}

}  // namespace quillhaven_viewmodel::tactics
