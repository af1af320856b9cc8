#pragma once
// The value tree of a Python pickle as the data-only reader builds it. Containers are shared
// between the places that refer to them (the pickle's memo makes them so); a tree handed out by
// the reader is immutable and never cyclic.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace dovuzeruro::pickle {

class Value;
using ValuePtr = std::shared_ptr<const Value>;

enum class Kind : std::uint8_t {
  None,
  Bool,
  Int,
  BigInt,
  Float,
  Bytes,
  Text,
  List,
  Tuple,
  Set,
  FrozenSet,
  Dict,
  Object,
};

struct NoneValue {
  friend bool operator==(NoneValue, NoneValue) = default;
};

// An integer outside the signed 64-bit range: two's complement, little-endian, as LONG1 stores it.
struct BigInt {
  std::vector<std::uint8_t> bytes;
  bool negative() const { return !bytes.empty() && (bytes.back() & 0x80) != 0; }
  std::string to_decimal() const;
};

struct Bytes {
  std::string data;
};

struct List {
  std::vector<ValuePtr> items;
};
struct Tuple {
  std::vector<ValuePtr> items;
};
// Set elements are kept in key order without duplicates.
struct Set {
  std::vector<ValuePtr> items;
};
struct FrozenSet {
  std::vector<ValuePtr> items;
};

// Entries in ascending key order (see compare_keys); a later duplicate key replaced an earlier one.
struct Dict {
  std::vector<std::pair<ValuePtr, ValuePtr>> entries;

  // The value under a text key, or null.
  const Value* find(std::string_view key) const;
  ValuePtr find_shared(std::string_view key) const;
};

// An inert record of what the pickle would have built from a class: nothing was looked up or
// called. `called` is false for a bare class reference.
struct Object {
  std::string module;
  std::string name;
  bool called = false;
  ValuePtr args;                                          // tuple, or null
  ValuePtr kwargs;                                        // dict of NEWOBJ_EX, or null
  ValuePtr state;                                         // what BUILD gave, or null
  std::vector<ValuePtr> list_items;                       // APPEND(S) onto the object
  std::vector<std::pair<ValuePtr, ValuePtr>> dict_items;  // SETITEM(S) onto the object

  std::string class_name() const { return module + "." + name; }
};

// Objects are rare and large: boxed, so that every other value stays small.
using ObjectPtr = std::unique_ptr<Object>;

using Storage = std::variant<NoneValue, bool, std::int64_t, BigInt, double, Bytes, std::string, List, Tuple, Set,
                             FrozenSet, Dict, ObjectPtr>;

class Value {
 public:
  Value() = default;
  explicit Value(Storage storage) : data(std::move(storage)) {}

  Kind kind() const { return static_cast<Kind>(data.index()); }

  template <class T>
  const T* as() const {
    if constexpr (std::is_same_v<T, Object>) {
      const ObjectPtr* p = std::get_if<ObjectPtr>(&data);
      return p != nullptr ? p->get() : nullptr;
    } else {
      return std::get_if<T>(&data);
    }
  }
  bool is_none() const { return kind() == Kind::None; }
  const std::string* text() const { return as<std::string>(); }
  const Dict* dict() const { return as<Dict>(); }
  // A dict, or the dict state of an object (how class instances of parameters are stored).
  const Dict* dict_or_object_state() const;
  // The items of a list or tuple.
  const std::vector<ValuePtr>* sequence() const;

  Storage data;

 private:
  friend class Reader;
  // Scratch of the reader's final walk; never used after the tree is handed out.
  mutable std::uint32_t walk_mark_ = 0;
};

ValuePtr make_value(Storage storage);

// Total order of dict keys and set elements: by kind first, then by value; texts and bytes byte by
// byte (a prefix first). Gives <0, 0 or >0.
int compare_keys(const Value& a, const Value& b);

// Whether a value may be a dict key or set element.
bool is_hashable(const Value& v);

const char* kind_name(Kind kind);

// Well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view s);

}  // namespace dovuzeruro::pickle
