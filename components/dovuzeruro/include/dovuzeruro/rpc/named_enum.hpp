#pragma once
// A game enumeration read from its name: one of the known kinds, or the text of a name this
// program does not know. Reading never fails, so a build that adds a name loses nothing.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace dovuzeruro::rpc {

// Specialised for each kind enum: `names` in code order (code i has names[i]); `aliases` are
// further names that read as a kind but are never written.
template <class Kind>
struct EnumNames;

struct EnumAlias {
  std::string_view name;
  std::uint8_t code;
};

template <class Kind>
constexpr std::optional<Kind> kind_from_name(std::string_view name) {
  const auto& names = EnumNames<Kind>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<Kind>(i);
  }
  if constexpr (requires { EnumNames<Kind>::aliases; }) {
    for (const EnumAlias& alias : EnumNames<Kind>::aliases) {
      if (alias.name == name) return static_cast<Kind>(alias.code);
    }
  }
  return std::nullopt;
}

template <class Kind>
constexpr std::string_view kind_name(Kind kind) {
  return EnumNames<Kind>::names[static_cast<std::size_t>(kind)];
}

// Derived types add `using enum Kind;` so that `BattleStage::WAITING` names a kind.
template <class Derived, class KindT>
class NamedEnum {
 public:
  using Kind = KindT;

  constexpr NamedEnum(Kind kind) : value_(kind) {}  // NOLINT(google-explicit-constructor)

  // Exact, case-sensitive match of a game name; anything else is kept as text.
  static Derived from_str(std::string_view name) {
    if (auto kind = kind_from_name<Kind>(name)) return Derived(*kind);
    return Derived(std::string(name));
  }
  static Derived other(std::string text) { return Derived(std::move(text)); }

  constexpr std::optional<Kind> known() const {
    if (const Kind* kind = std::get_if<Kind>(&value_)) return *kind;
    return std::nullopt;
  }
  // The carried text of a name that is not known, or null.
  const std::string* other_text() const { return std::get_if<std::string>(&value_); }
  bool is_other() const { return other_text() != nullptr; }

  // The game name of a known kind, or the carried text.
  std::string_view name() const {
    if (const Kind* kind = std::get_if<Kind>(&value_)) return kind_name(*kind);
    return *std::get_if<std::string>(&value_);
  }

  friend bool operator==(const NamedEnum& a, const NamedEnum& b) = default;
  friend bool operator==(const NamedEnum& a, Kind b) { return a.known() == b; }
  // Known kinds in code order, then texts in byte order.
  friend std::strong_ordering operator<=>(const NamedEnum& a, const NamedEnum& b) {
    if (a.value_.index() != b.value_.index()) return a.value_.index() <=> b.value_.index();
    if (const Kind* kind = std::get_if<Kind>(&a.value_)) return *kind <=> *std::get_if<Kind>(&b.value_);
    return *std::get_if<std::string>(&a.value_) <=> *std::get_if<std::string>(&b.value_);
  }

  std::size_t hash() const {
    if (const Kind* kind = std::get_if<Kind>(&value_)) return static_cast<std::size_t>(*kind);
    return std::hash<std::string>{}(*std::get_if<std::string>(&value_)) ^ 0x9e3779b97f4a7c15ULL;
  }

 protected:
  explicit NamedEnum(std::string text) : value_(std::move(text)) {}

 private:
  std::variant<Kind, std::string> value_;
};

// Declares `Type` over `KindType`; further public members follow the two names.
#define DOVUZERURO_RPC_NAMED_ENUM(Type, KindType, ...)               \
  class Type : public ::dovuzeruro::rpc::NamedEnum<Type, KindType> { \
   public:                                                           \
    using NamedEnum::NamedEnum;                                      \
    using enum KindType;                                             \
    __VA_ARGS__                                                      \
   private:                                                          \
    friend class ::dovuzeruro::rpc::NamedEnum<Type, KindType>;       \
    explicit Type(std::string text) : NamedEnum(std::move(text)) {}  \
  }

}  // namespace dovuzeruro::rpc

template <class T>
requires std::is_base_of_v<dovuzeruro::rpc::NamedEnum<T, typename T::Kind>, T>
struct std::hash<T> {
  std::size_t operator()(const T& value) const noexcept { return value.hash(); }
};
