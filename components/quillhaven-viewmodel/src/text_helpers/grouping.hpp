#pragma once
// Digit grouping for whole numbers shown to the user: a blank between groups for French, a comma for
// every other language. Private to the view models that show grouped figures.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven_viewmodel::text_helpers {

// Whether `locale` is a well-formed language tag (subtags of 1 to 8 letters or digits joined by "-" or
// "_", a primary subtag of 2 to 3 or 5 to 8 letters) whose primary language is French.
inline bool groups_with_blank(std::string_view locale) {
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto is_alnum = [&](char c) { return is_alpha(c) || (c >= '0' && c <= '9'); };
  std::size_t start = 0;
  bool first = true;
  bool french = false;
  while (true) {
    const std::size_t end = std::min(locale.find_first_of("-_", start), locale.size());
    const std::string_view part = locale.substr(start, end - start);
    if (part.empty() || part.size() > 8 || !std::ranges::all_of(part, is_alnum)) return false;
    if (first) {
      if (!std::ranges::all_of(part, is_alpha) || part.size() == 4 || part.size() < 2) return false;
      french = part.size() == 2 && (part[0] | 0x20) == 'f' && (part[1] | 0x20) == 'r';
      first = false;
    }
    if (end == locale.size()) return french;
    start = end + 1;
  }
}

inline std::string group_digits(const std::string& digits, const std::optional<std::string_view>& locale) {
  const std::string_view separator = locale && groups_with_blank(*locale) ? " " : ",";
  const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  std::string out = digits.substr(0, lead);
  for (std::size_t i = lead; i < digits.size(); i += 3) {
    out += separator;
    out += digits.substr(i, 3);
  }
  return out;
}

inline std::string format_grouped_integer(std::uint64_t value, const std::optional<std::string_view>& locale) {
  return group_digits(std::to_string(value), locale);
}

inline std::string format_grouped_signed(std::int64_t value, const std::optional<std::string_view>& locale) {
  const std::uint64_t magnitude =
      value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return (value < 0 ? "-" : "") + group_digits(std::to_string(magnitude), locale);
}

}  // namespace quillhaven_viewmodel::text_helpers
