#pragma once
// The types that entity definitions declare (ArgType) and the values decoded by them (ArgValue).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dovuzeruro::rpc {

struct ArgType;

struct FixedDictField {
  std::string name;
  std::shared_ptr<const ArgType> type;
};

struct ArgType {
  enum class Kind : std::uint8_t {
    Uint8,
    Uint16,
    Uint32,
    Uint64,
    Int8,
    Int16,
    Int32,
    Int64,
    Float32,
    Float64,
    Vector2,
    Vector3,
    String,         // bytes
    UnicodeString,  // UTF-8 text
    Blob,           // bytes
    Python,         // a pickled value, decoded as a Blob and unpickled by the caller
    Array,
    FixedDict,
  };

  Kind kind = Kind::Uint8;
  std::shared_ptr<const ArgType> element;  // Array only
  std::vector<FixedDictField> fields;      // FixedDict only, in declaration order
  bool allow_none = false;                 // FixedDict only: the value may be absent

  static ArgType scalar(Kind kind) { return ArgType{kind, nullptr, {}, false}; }
  static ArgType array_of(ArgType element);

  // "UINT8", "ARRAY<VECTOR3>", "FIXED_DICT{pos:VECTOR3,…}": for messages and tests.
  std::string describe() const;
  friend bool operator==(const ArgType& a, const ArgType& b);
};

// The name of a scalar kind as the definition files write it ("UINT8", "UNICODE_STRING"), or
// "ARRAY" / "FIXED_DICT".
std::string_view kind_name(ArgType::Kind kind);

struct Vector2 {
  float x = 0, y = 0;
  friend bool operator==(const Vector2&, const Vector2&) = default;
};
struct Vector3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vector3&, const Vector3&) = default;
};

using Bytes = std::vector<std::uint8_t>;

struct ArgValue;

// A FIXED_DICT value: fields in declaration order, looked up by name.
class FixedDict {
 public:
  struct Field;

  FixedDict() = default;
  explicit FixedDict(std::vector<Field> fields);

  const ArgValue* get(std::string_view name) const;
  // Defined below Field: clang instantiates the vector's size() here, where Field is incomplete.
  std::size_t size() const;
  const std::vector<Field>& fields() const { return fields_; }
  // For a reader that fills the fields in place, reusing their buffers from an earlier value.
  std::vector<Field>& fields_to_fill() { return fields_; }
  void insert(std::string name, ArgValue value);

  friend bool operator==(const FixedDict& a, const FixedDict& b);

 private:
  std::vector<Field> fields_;
};

struct StringValue {  // the String kind: bytes that are usually, but not always, text
  Bytes bytes;
  friend bool operator==(const StringValue&, const StringValue&) = default;
};
struct UnicodeValue {
  std::string text;
  friend bool operator==(const UnicodeValue&, const UnicodeValue&) = default;
};
struct BlobValue {
  Bytes bytes;
  friend bool operator==(const BlobValue&, const BlobValue&) = default;
};
struct NullableFixedDict {
  std::optional<FixedDict> value;
  friend bool operator==(const NullableFixedDict& a, const NullableFixedDict& b);
};

struct ArgValue {
  using Array = std::vector<ArgValue>;
  using Storage = std::variant<std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t, std::int8_t, std::int16_t,
                               std::int32_t, std::int64_t, float, double, Vector2, Vector3, StringValue, UnicodeValue,
                               BlobValue, Array, FixedDict, NullableFixedDict>;
  Storage value;

  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }

  bool is_integer() const { return value.index() <= 7; }
  // Any integer kind, widened (signed kinds sign-extend; an Int64 below zero has no u64 form).
  std::optional<std::int64_t> as_i64() const;
  std::optional<std::uint64_t> as_u64() const;
  // The low 32 bits of any integer kind, signed kinds sign-extended first.
  std::optional<std::uint32_t> as_u32_bits() const;
  // Any integer or float kind.
  std::optional<double> as_f64() const;
  // A FixedDict, or a present nullable one.
  const FixedDict* as_dict() const;
  const Array* as_array() const;
  // The bytes of a String or Blob, or the UTF-8 of a UnicodeString.
  std::optional<std::string_view> as_bytes() const;

  friend bool operator==(const ArgValue& a, const ArgValue& b);
};

struct FixedDict::Field {
  std::string name;
  ArgValue value;
  friend bool operator==(const Field& a, const Field& b) = default;
};

inline std::size_t FixedDict::size() const { return fields_.size(); }

}  // namespace dovuzeruro::rpc
