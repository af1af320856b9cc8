#pragma once
// Comparisons of protocol words and keywords, which match without regard to ASCII case only.

#include <cstddef>
#include <string_view>

namespace krev_core {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when both texts are equal once A to Z are lowered; other bytes compare as they are.
constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace krev_core
