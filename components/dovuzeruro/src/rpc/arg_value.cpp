#include "dovuzeruro/rpc/arg_value.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace dovuzeruro::rpc {

ArgType ArgType::array_of(ArgType element) {
  ArgType type = scalar(Kind::Array);
  type.element = std::make_shared<const ArgType>(std::move(element));
  return type;
}

std::string_view kind_name(ArgType::Kind kind) {
  using enum ArgType::Kind;
  switch (kind) {
    case Uint8: return "UINT8";
    case Uint16: return "UINT16";
    case Uint32: return "UINT32";
    case Uint64: return "UINT64";
    case Int8: return "INT8";
    case Int16: return "INT16";
    case Int32: return "INT32";
    case Int64: return "INT64";
    case Float32: return "FLOAT32";
    case Float64: return "FLOAT64";
    case Vector2: return "VECTOR2";
    case Vector3: return "VECTOR3";
    case String: return "STRING";
    case UnicodeString: return "UNICODE_STRING";
    case Blob: return "BLOB";
    case Python: return "PYTHON";
    case Array: return "ARRAY";
    case FixedDict: return "FIXED_DICT";
  }
  return "?";
}

std::string ArgType::describe() const {
  if (kind == Kind::Array) return fmt::format("ARRAY<{}>", element ? element->describe() : "?");
  if (kind != Kind::FixedDict) return std::string(kind_name(kind));
  std::string text = allow_none ? "FIXED_DICT?{" : "FIXED_DICT{";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += ',';
    text += fmt::format("{}:{}", fields[i].name, fields[i].type ? fields[i].type->describe() : "?");
  }
  return text + '}';
}

bool operator==(const ArgType& a, const ArgType& b) {
  if (a.kind != b.kind || a.allow_none != b.allow_none || a.fields.size() != b.fields.size()) return false;
  if ((a.element == nullptr) != (b.element == nullptr)) return false;
  if (a.element && !(*a.element == *b.element)) return false;
  for (std::size_t i = 0; i < a.fields.size(); ++i) {
    const FixedDictField& fa = a.fields[i];
    const FixedDictField& fb = b.fields[i];
    if (fa.name != fb.name || (fa.type == nullptr) != (fb.type == nullptr)) return false;
    if (fa.type && !(*fa.type == *fb.type)) return false;
  }
  return true;
}

FixedDict::FixedDict(std::vector<Field> fields) : fields_(std::move(fields)) {}

namespace {

// Field names are short: up to 16 bytes they compare as two overlapping words, without a call to memcmp
// for every lookup a decoder makes.
bool same_name(std::string_view a, std::string_view b) {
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

}  // namespace

const ArgValue* FixedDict::get(std::string_view name) const {
  for (const Field& field : fields_) {
    if (same_name(field.name, name)) return &field.value;
  }
  return nullptr;
}

void FixedDict::insert(std::string name, ArgValue value) { fields_.push_back({std::move(name), std::move(value)}); }

bool operator==(const FixedDict& a, const FixedDict& b) { return a.fields_ == b.fields_; }
bool operator==(const NullableFixedDict& a, const NullableFixedDict& b) { return a.value == b.value; }
bool operator==(const ArgValue& a, const ArgValue& b) { return a.value == b.value; }

namespace {

// The number kinds lead the storage. Every decoder reads numbers by these accessors, and std::visit over all
// eighteen kinds calls through a table of functions each time: a switch over the ten number kinds stays inline.
static_assert(std::is_same_v<std::variant_alternative_t<9, ArgValue::Storage>, double> &&
              std::is_same_v<std::variant_alternative_t<10, ArgValue::Storage>, Vector2>);

template <class R, class F>
std::optional<R> number_of(const ArgValue::Storage& v, F convert) {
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

}  // namespace

std::optional<std::int64_t> ArgValue::as_i64() const {
  return number_of<std::int64_t>(value, [](auto v) -> std::optional<std::int64_t> {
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

std::optional<std::uint64_t> ArgValue::as_u64() const {
  return number_of<std::uint64_t>(value, [](auto v) -> std::optional<std::uint64_t> {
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

std::optional<std::uint32_t> ArgValue::as_u32_bits() const {
  return number_of<std::uint32_t>(value, [](auto v) -> std::optional<std::uint32_t> {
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

std::optional<double> ArgValue::as_f64() const {
  return number_of<double>(value, [](auto v) -> std::optional<double> { return static_cast<double>(v); });
}

const FixedDict* ArgValue::as_dict() const {
  if (const auto* dict = std::get_if<FixedDict>(&value)) return dict;
  if (const auto* nullable = std::get_if<NullableFixedDict>(&value)) {
    return nullable->value ? &*nullable->value : nullptr;
  }
  return nullptr;
}

const ArgValue::Array* ArgValue::as_array() const { return std::get_if<Array>(&value); }

std::optional<std::string_view> ArgValue::as_bytes() const {
  auto view = [](const Bytes& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  if (const auto* s = std::get_if<StringValue>(&value)) return view(s->bytes);
  if (const auto* b = std::get_if<BlobValue>(&value)) return view(b->bytes);
  if (const auto* u = std::get_if<UnicodeValue>(&value)) return std::string_view(u->text);
  return std::nullopt;
}

}  // namespace dovuzeruro::rpc
