/*
 * Turns RPC argument types into readable text, compares types and values by content, and exposes
 * string-like values as raw bytes. Types form trees: an array points to one element type and a
 * fixed dictionary to a list of named field types, so printing and comparing recurse until they
 * reach scalars. Null child pointers are tolerated on the way.
 */
#include "dovuzeruro/rpc/arg_value.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace dovuzeruro::rpc {

// The element moves into a shared immutable object, so copies of the array type share it instead
// of copying the tree.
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

// An array of bytes prints as ARRAY<UINT8>; a nullable dictionary with fields a and b prints as
// FIXED_DICT?{a:UINT8,b:INT32}.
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
  // Both pointers must be null or both set before the next line dereferences them. The pointees
  // are compared, so separately built types can be equal.
  if ((a.element == nullptr) != (b.element == nullptr)) return false;
  if (a.element && !(*a.element == *b.element)) return false;
  // Fields are compared by position: the same fields in another order make a different type.
  for (std::size_t i = 0; i < a.fields.size(); ++i) {
    const FixedDictField& fa = a.fields[i];
    const FixedDictField& fb = b.fields[i];
    if (fa.name != fb.name || (fa.type == nullptr) != (fb.type == nullptr)) return false;
    if (fa.type && !(*fa.type == *fb.type)) return false;
  }
  return true;
}

FixedDict::FixedDict(std::vector<Field> fields) : fields_(std::move(fields)) {}

void FixedDict::insert(std::string name, ArgValue value) { fields_.push_back({std::move(name), std::move(value)}); }

bool operator==(const FixedDict& a, const FixedDict& b) { return a.fields_ == b.fields_; }
bool operator==(const NullableFixedDict& a, const NullableFixedDict& b) { return a.value == b.value; }
bool operator==(const ArgValue& a, const ArgValue& b) { return a.value == b.value; }

// The view points into this value's own storage, so it ends when the value changes or dies. An
// empty string gives an empty view; nullopt means the value holds another kind.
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
