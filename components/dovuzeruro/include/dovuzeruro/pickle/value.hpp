#pragma once
// The value tree of a Python pickle as the data-only reader builds it. A tree lives in one arena
// that the reader hands out with the root: values refer to each other by plain pointers, and a
// `ValuePtr` to the root (or to any value inside, see `share`) keeps the whole tree alive. Values
// that the pickle's memo shares are one value in the tree. A tree handed out by the reader is
// immutable and never cyclic.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace dovuzeruro::pickle {

class Value;
using ValuePtr = std::shared_ptr<const Value>;

// A pointer to `part`, a value inside the tree that `tree` keeps alive, sharing that ownership.
inline ValuePtr share(const ValuePtr& tree, const Value* part) { return part == nullptr ? nullptr : ValuePtr(tree, part); }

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

// A run of elements owned by the tree (or by whoever made a value by hand).
template <class T>
class Run {
 public:
  using value_type = T;
  using iterator = const T*;
  using const_iterator = const T*;

  constexpr Run() = default;
  constexpr Run(const T* data, std::size_t size) : data_(const_cast<T*>(data)), size_(static_cast<std::uint32_t>(size)) {}

  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  const T& front() const { return data_[0]; }
  const T& back() const { return data_[size_ - 1]; }
  std::span<const T> span() const { return {data_, size_}; }

 private:
  friend class Reader;
  friend struct Dict;
  T* data_ = nullptr;
  std::uint32_t size_ = 0;
  // Room the reader may still fill in place while it builds the tree; nothing else reads it.
  std::uint32_t room_ = 0;
};

struct Entry {
  const Value* first = nullptr;
  const Value* second = nullptr;
};

using Items = Run<const Value*>;
using Entries = Run<Entry>;

// An integer outside the signed 64-bit range: two's complement, little-endian, as LONG1 stores it.
struct BigInt {
  std::span<const std::uint8_t> bytes;
  bool negative() const { return !bytes.empty() && (bytes.back() & 0x80) != 0; }
  std::string to_decimal() const;
};

struct Bytes {
  std::string_view data;
};

struct List {
  Items items;
};
struct Tuple {
  Items items;
};
// Set elements are kept in key order without duplicates.
struct Set {
  Items items;
};
struct FrozenSet {
  Items items;
};

// Entries in ascending key order (see compare_keys); a later duplicate key replaced an earlier one.
struct Dict {
  constexpr Dict() = default;
  constexpr explicit Dict(Entries e) : entries(e) {}

  Entries entries;

  // The value under a text key, or null.
  const Value* find(std::string_view key) const;

 private:
  friend class Reader;
  // The slots of the key index that the reader puts right after the entries of a large dict; 0 for none.
  std::uint32_t index_slots_ = 0;
};

// An inert record of what the pickle would have built from a class: nothing was looked up or
// called. `called` is false for a bare class reference.
struct Object {
  std::string_view module;
  std::string_view name;
  bool called = false;
  const Value* args = nullptr;    // tuple, or null
  const Value* kwargs = nullptr;  // dict of NEWOBJ_EX, or null
  const Value* state = nullptr;   // what BUILD gave, or null
  Items list_items;               // APPEND(S) onto the object
  Entries dict_items;             // SETITEM(S) onto the object

  std::string class_name() const;
};

class Value {
 public:
  constexpr Value() : kind_(Kind::None), none_() {}
  constexpr explicit Value(NoneValue) : Value() {}
  constexpr explicit Value(bool v) : kind_(Kind::Bool), bool_(v) {}
  constexpr explicit Value(std::int64_t v) : kind_(Kind::Int), int_(v) {}
  constexpr explicit Value(BigInt v) : kind_(Kind::BigInt), big_(v) {}
  constexpr explicit Value(double v) : kind_(Kind::Float), float_(v) {}
  constexpr explicit Value(Bytes v) : kind_(Kind::Bytes), bytes_(v) {}
  constexpr explicit Value(std::string_view v) : kind_(Kind::Text), text_(v) {}
  constexpr explicit Value(List v) : kind_(Kind::List), list_(v) {}
  constexpr explicit Value(Tuple v) : kind_(Kind::Tuple), tuple_(v) {}
  constexpr explicit Value(Set v) : kind_(Kind::Set), set_(v) {}
  constexpr explicit Value(FrozenSet v) : kind_(Kind::FrozenSet), frozen_(v) {}
  constexpr explicit Value(Dict v) : kind_(Kind::Dict), dict_(v) {}
  // The object must outlive the value.
  constexpr explicit Value(const Object* v) : kind_(Kind::Object), object_(const_cast<Object*>(v)) {}

  Kind kind() const { return kind_; }

  // The payload when the value is of that type (`std::string_view` for text), else null.
  template <class T>
  const T* as() const {
    if constexpr (std::is_same_v<T, NoneValue>) return kind_ == Kind::None ? &none_ : nullptr;
    else if constexpr (std::is_same_v<T, bool>) return kind_ == Kind::Bool ? &bool_ : nullptr;
    else if constexpr (std::is_same_v<T, std::int64_t>) return kind_ == Kind::Int ? &int_ : nullptr;
    else if constexpr (std::is_same_v<T, BigInt>) return kind_ == Kind::BigInt ? &big_ : nullptr;
    else if constexpr (std::is_same_v<T, double>) return kind_ == Kind::Float ? &float_ : nullptr;
    else if constexpr (std::is_same_v<T, Bytes>) return kind_ == Kind::Bytes ? &bytes_ : nullptr;
    else if constexpr (std::is_same_v<T, std::string_view>) return kind_ == Kind::Text ? &text_ : nullptr;
    else if constexpr (std::is_same_v<T, List>) return kind_ == Kind::List ? &list_ : nullptr;
    else if constexpr (std::is_same_v<T, Tuple>) return kind_ == Kind::Tuple ? &tuple_ : nullptr;
    else if constexpr (std::is_same_v<T, Set>) return kind_ == Kind::Set ? &set_ : nullptr;
    else if constexpr (std::is_same_v<T, FrozenSet>) return kind_ == Kind::FrozenSet ? &frozen_ : nullptr;
    else if constexpr (std::is_same_v<T, Dict>) return kind_ == Kind::Dict ? &dict_ : nullptr;
    else if constexpr (std::is_same_v<T, Object>) return kind_ == Kind::Object ? object_ : nullptr;
    else static_assert(sizeof(T) == 0, "not a pickle value type");
  }
  bool is_none() const { return kind_ == Kind::None; }
  const std::string_view* text() const { return as<std::string_view>(); }
  const Dict* dict() const { return as<Dict>(); }
  // A dict, or the dict state of an object (how class instances of parameters are stored).
  const Dict* dict_or_object_state() const;
  // The items of a list or tuple.
  const Items* sequence() const;

 private:
  friend class Reader;

  Kind kind_;
  // Scratch of the reader's final walk; never used after the tree is handed out.
  mutable std::uint32_t walk_mark_ = 0;
  union {
    NoneValue none_;
    bool bool_;
    std::int64_t int_;
    BigInt big_;
    double float_;
    Bytes bytes_;
    std::string_view text_;
    List list_;
    Tuple tuple_;
    Set set_;
    FrozenSet frozen_;
    Dict dict_;
    Object* object_;
  };
};

static_assert(std::is_trivially_destructible_v<Value>, "trees are freed by dropping their arena");

// Total order of dict keys and set elements: by kind first, then by value; texts and bytes byte by
// byte (a prefix first). Gives <0, 0 or >0.
int compare_keys(const Value& a, const Value& b);

// Whether a value may be a dict key or set element.
bool is_hashable(const Value& v);

const char* kind_name(Kind kind);

}  // namespace dovuzeruro::pickle
