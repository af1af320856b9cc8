#pragma once
// The types that entity definitions declare (ArgType) and the values decoded by them (ArgValue).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

// Whether two field names are equal. Field names are short: up to 16 bytes they compare as two overlapping
// words, without the call to memcmp that every look-up and every dict read again would make.
inline bool same_field_name(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const auto word = [](const char* p) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, 8);
    return w;
  };
  const auto half = [](const char* p) {
    std::uint32_t w = 0;
    std::memcpy(&w, p, 4);
    return w;
  };
  if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
  if (n >= 8) return word(a.data()) == word(b.data()) && word(a.data() + n - 8) == word(b.data() + n - 8);
  if (n >= 4) return half(a.data()) == half(b.data()) && half(a.data() + n - 4) == half(b.data() + n - 4);
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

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

// Inline: decoders look up fields and read numbers for every entry of every call they interpret.
inline const ArgValue* FixedDict::get(std::string_view name) const {
  for (const Field& field : fields_) {
    if (same_field_name(field.name, name)) return &field.value;
  }
  return nullptr;
}

namespace detail {

// The number kinds lead the storage. std::visit over all eighteen kinds calls through a table of functions
// each time: a switch over the ten number kinds stays inline. Always inlined: an optional returned from a call
// is written to the stack in two parts and read back whole, which stalls every read of a number.
static_assert(std::is_same_v<std::variant_alternative_t<9, ArgValue::Storage>, double> &&
              std::is_same_v<std::variant_alternative_t<10, ArgValue::Storage>, Vector2>);

template <class R, class F>
[[gnu::always_inline]] inline std::optional<R> number_of(const ArgValue::Storage& v, F convert) {
  switch (v.index()) {
    case 0: return convert(*std::get_if<0>(&v));
    case 1: return convert(*std::get_if<1>(&v));
    case 2: return convert(*std::get_if<2>(&v));
    case 3: return convert(*std::get_if<3>(&v));
    case 4: return convert(*std::get_if<4>(&v));
    case 5: return convert(*std::get_if<5>(&v));
    case 6: return convert(*std::get_if<6>(&v));
    case 7: return convert(*std::get_if<7>(&v));
    case 8: return convert(*std::get_if<8>(&v));
    case 9: return convert(*std::get_if<9>(&v));
    default: return std::nullopt;
  }
}

}  // namespace detail

[[gnu::always_inline]] inline std::optional<std::int64_t> ArgValue::as_i64() const {
  return detail::number_of<std::int64_t>(value, [](auto v) -> std::optional<std::int64_t> {
    using T = decltype(v);
    if constexpr (std::is_same_v<T, std::uint64_t>) {
      if (v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<std::int64_t>(v);
    } else if constexpr (std::is_integral_v<T>) {
      return static_cast<std::int64_t>(v);
    } else {
      return std::nullopt;
    }
  });
}

[[gnu::always_inline]] inline std::optional<std::uint64_t> ArgValue::as_u64() const {
  return detail::number_of<std::uint64_t>(value, [](auto v) -> std::optional<std::uint64_t> {
    using T = decltype(v);
    if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      if (v < 0) return std::nullopt;
      return static_cast<std::uint64_t>(v);
    } else if constexpr (std::is_integral_v<T>) {
      return static_cast<std::uint64_t>(v);
    } else {
      return std::nullopt;
    }
  });
}

[[gnu::always_inline]] inline std::optional<std::uint32_t> ArgValue::as_u32_bits() const {
  return detail::number_of<std::uint32_t>(value, [](auto v) -> std::optional<std::uint32_t> {
    using T = decltype(v);
    if constexpr (std::is_integral_v<T>) {
      // Signed kinds sign-extend first, so Int8 -1 gives 0xFFFFFFFF as an Int64 -1 would.
      if constexpr (std::is_signed_v<T>) {
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
      } else {
        return static_cast<std::uint32_t>(v);
      }
    } else {
      return std::nullopt;
    }
  });
}

[[gnu::always_inline]] inline std::optional<double> ArgValue::as_f64() const {
  return detail::number_of<double>(value, [](auto v) -> std::optional<double> { return static_cast<double>(v); });
}

inline const FixedDict* ArgValue::as_dict() const {
  if (const auto* dict = std::get_if<FixedDict>(&value)) return dict;
  if (const auto* nullable = std::get_if<NullableFixedDict>(&value)) {
    return nullable->value ? &*nullable->value : nullptr;
  }
  return nullptr;
}

inline const ArgValue::Array* ArgValue::as_array() const { return std::get_if<Array>(&value); }

}  // namespace dovuzeruro::rpc
