#pragma once
// Tables that must follow an enum or a variant, kept in step by construction or checked when compiled.

#include <array>
#include <cstddef>
#include <variant>

namespace krev_core {

// The variant of every type but the first, so that a list of kinds written as ", A, B" (the expansion of
// an X-macro) can name a variant; the same list then gives the kinds' names in the variant's order.
template <class Ignored, class... Kinds>
using VariantOfRest = std::variant<Kinds...>;

// One row per enumerator (names, columns, descriptions): every row names its enumerator, and the rows must
// follow the enum's order and number exactly its enumerators.
template <class E, class V>
struct EnumRow {
  E key;
  V value;
};

// The values of `rows`, indexed by enumerator. `Count` is the number of enumerators of `E`, which are
// numbered from 0. Does not compile when a row is out of place or one is missing or extra.
template <class E, class V, std::size_t Count, std::size_t N>
consteval std::array<V, N> enum_table(const EnumRow<E, V> (&rows)[N]) {
  static_assert(N == Count, "one row for each enumerator");
  std::array<V, N> values{};
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(rows[i].key) != i) throw "a row stands out of its enumerator's place";
    values[i] = rows[i].value;
  }
  return values;
}

}  // namespace krev_core
