#pragma once
// The shared reader and writer of every persisted record's JSON text. The reader keeps members in order and
// keeps repeated members, so a record can refuse a repeated key while a map keeps the last one. Error texts
// name field, type and variant names only, never a stored value: values may hold credentials.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven_config::settings::stored {

inline constexpr std::size_t DEPTH_LIMIT = 128;

struct Value;
using Member = std::pair<std::string, Value>;

struct Value {
  // Declared here, defined where Member is complete: a vector of an incomplete pair must not be built yet.
  Value();
  ~Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;

  // Int: a negative integer; UInt: a non-negative one; Float: a number with a fraction or an exponent (or
  // an integer too large for 64 bits).
  enum class Kind { Null, Bool, Int, UInt, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t int_value = 0;
  std::uint64_t uint_value = 0;
  double float_value = 0;
  std::string text;
  std::vector<Value> items;
  std::vector<Member> members;

  bool is_null() const { return kind == Kind::Null; }
  bool is_string() const { return kind == Kind::String; }
  bool is_array() const { return kind == Kind::Array; }
  bool is_object() const { return kind == Kind::Object; }
  bool is_number() const { return kind == Kind::Int || kind == Kind::UInt || kind == Kind::Float; }
};

// The whole text as one JSON value: white space around it, nothing else; nesting at most DEPTH_LIMIT.
// Without `with_position` (texts that hold credentials) an error names only its cause.
[[nodiscard]] std::expected<Value, std::string> parse(std::string_view text, bool with_position = true);

// Scalar readers; `what` names the field in the error.
[[nodiscard]] std::expected<bool, std::string> read_bool(const Value& v, std::string_view what);
[[nodiscard]] std::expected<std::string, std::string> read_string(const Value& v, std::string_view what);
[[nodiscard]] std::expected<std::uint64_t, std::string> read_u64(const Value& v, std::string_view what);
[[nodiscard]] std::expected<std::uint32_t, std::string> read_u32(const Value& v, std::string_view what);
[[nodiscard]] std::expected<std::int64_t, std::string> read_i64(const Value& v, std::string_view what);
// Any JSON number, an integer converted to the nearest float.
[[nodiscard]] std::expected<double, std::string> read_f64(const Value& v, std::string_view what);
[[nodiscard]] std::expected<std::vector<std::string>, std::string> read_strings(const Value& v, std::string_view what);

// A unit variant: the JSON string of its name or {"Name":null}; `type` is "enum ReplayGrouping" and the like.
[[nodiscard]] std::expected<std::size_t, std::string> read_variant(const Value& v,
                                                                   std::span<const std::string_view> names,
                                                                   std::string_view type);
// The position of `name` in `names`, or the unknown-variant error listing the names in order.
[[nodiscard]] std::expected<std::size_t, std::string> variant_from_name(std::string_view name,
                                                                        std::span<const std::string_view> names);

struct Field {
  std::string_view name;
  bool required = false;
};

// Reads a record from an object or from the array of its values in declaration order. Unknown keys are
// skipped with their values; a repeated key is an error naming it; a missing required key is an error
// naming the first one in declaration order. `on_field` reads one value into the caller's record.
// `field_from_name`, when given, maps a key to a field position (fields.size() for none) so a record can
// accept another name for a field.
using FieldReader = std::function<std::expected<void, std::string>(std::size_t index, const Value& value)>;
[[nodiscard]] std::expected<void, std::string> read_record(
    const Value& v, std::string_view struct_name, std::span<const Field> fields, const FieldReader& on_field,
    const std::function<std::size_t(std::string_view)>& field_from_name = {});

// Compact JSON text.
class Writer {
 public:
  Writer() { out_.reserve(128); }
  // Starts an object or array; `key` and the value calls put the commas where they belong.
  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view name);
  Writer& null();
  Writer& boolean(bool b);
  Writer& u64(std::uint64_t n);
  Writer& i64(std::int64_t n);
  // The shortest text that reads back to the same value ("960.0", "0.1"); null when not finite.
  Writer& f64(double d);
  Writer& f32(float f);
  // A JSON string with the standard escapes; bytes that are not valid UTF-8 become U+FFFD.
  Writer& string(std::string_view s);
  // Already encoded JSON text.
  Writer& raw(std::string_view json);
  const std::string& text() const& { return out_; }
  std::string text() && { return std::move(out_); }

 private:
  void comma();
  void append_string(std::string_view s);
  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool after_key_ = false;
};

}  // namespace quillhaven_config::settings::stored
