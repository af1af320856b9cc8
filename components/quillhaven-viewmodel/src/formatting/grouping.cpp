#include "quillhaven_viewmodel/formatting/grouping.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

namespace quillhaven_viewmodel {
namespace {

constexpr std::string_view kDecimalDigits = "0123456789";

GroupingPolicy comma_policy() { return {",", {3}, kDecimalDigits}; }
// A plain U+0020: a no-break space would not survive copying into every place the text goes.
GroupingPolicy blank_policy() { return {" ", {3}, kDecimalDigits}; }

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
bool all_of(std::string_view s, bool (*test)(char)) { return std::all_of(s.begin(), s.end(), test); }
bool sized(std::string_view s, std::size_t low, std::size_t high) { return s.size() >= low && s.size() <= high; }

// The subtags of a tag, one at a time; "_" separates like "-" (the application's codes join with "_").
class Subtags {
 public:
  explicit Subtags(std::string_view tag) : tag_(tag) { load(0); }
  [[nodiscard]] bool more() const { return more_; }
  [[nodiscard]] std::string_view current() const { return current_; }
  void advance() {
    if (next_ == std::string_view::npos) {
      more_ = false;
    } else {
      load(next_);
    }
  }

 private:
  void load(std::size_t start) {
    const auto separator = tag_.find_first_of("-_", start);
    current_ = tag_.substr(start, separator == std::string_view::npos ? std::string_view::npos : separator - start);
    next_ = separator == std::string_view::npos ? separator : separator + 1;
  }
  std::string_view tag_;
  std::string_view current_;
  std::size_t next_ = 0;
  bool more_ = true;
};

bool is_fr(std::string_view subtag) {
  return subtag.size() == 2 && (subtag[0] | 0x20) == 'f' && (subtag[1] | 0x20) == 'r';
}

// Whether the tag is a well-formed language tag (the langtag production of BCP 47) whose primary language
// is "fr" in any case. Only French groups differently, so any other first subtag needs no further parsing.
// Parsed by hand without allocating: it runs for every grouped number.
bool is_french_tag(std::string_view tag) {
  Subtags parts(tag);
  auto at = [&](auto&& test) { return parts.more() && test(parts.current()); };
  if (!is_fr(parts.current())) return false;
  parts.advance();
  for (int n = 0; n < 3 && at([](auto p) { return p.size() == 3 && all_of(p, is_alpha); }); ++n) {
    parts.advance();  // extlang
  }
  if (at([](auto p) { return p.size() == 4 && all_of(p, is_alpha); })) parts.advance();  // script
  if (at([](auto p) { return (p.size() == 2 && all_of(p, is_alpha)) || (p.size() == 3 && all_of(p, is_digit)); })) {
    parts.advance();  // region
  }
  while (at([](auto p) {
    return (sized(p, 5, 8) && all_of(p, is_alnum)) || (p.size() == 4 && is_digit(p[0]) && all_of(p, is_alnum));
  })) {
    parts.advance();  // variants
  }
  while (at([](auto p) { return p.size() == 1 && is_alnum(p[0]) && p[0] != 'x' && p[0] != 'X'; })) {
    parts.advance();  // an extension: its singleton, then at least one subtag of 2 to 8
    if (!at([](auto p) { return sized(p, 2, 8) && all_of(p, is_alnum); })) return false;
    while (at([](auto p) { return sized(p, 2, 8) && all_of(p, is_alnum); })) parts.advance();
  }
  if (at([](auto p) { return p == "x" || p == "X"; })) {
    parts.advance();  // private use: at least one subtag of 1 to 8
    if (!at([](auto p) { return sized(p, 1, 8) && all_of(p, is_alnum); })) return false;
    while (at([](auto p) { return sized(p, 1, 8) && all_of(p, is_alnum); })) parts.advance();
  }
  return !parts.more();
}

// None means en-US, which is not French.
bool groups_with_blank(std::optional<std::string_view> locale) { return locale && is_french_tag(*locale); }

// "000" to "999", three digits for each group.
constexpr auto kTriples = [] {
  std::array<char, 3000> digits{};
  for (std::size_t i = 0; i < 1000; ++i) {
    digits[3 * i] = static_cast<char>('0' + i / 100);
    digits[3 * i + 1] = static_cast<char>('0' + i / 10 % 10);
    digits[3 * i + 2] = static_cast<char>('0' + i % 10);
  }
  return digits;
}();

// The digits written from the right a group at a time into a buffer on the stack, so a text that fits the
// short-string buffer costs no allocation and the digits are not copied twice.
template <typename Int>
std::string group_by_thousands_with(Int value, char separator) {
  // The magnitude in unsigned arithmetic, exact for the smallest signed value too.
  bool negative = false;
  auto rest = static_cast<std::uint64_t>(value);
  if constexpr (std::is_signed_v<Int>) {
    negative = value < 0;
    if (negative) rest = 0 - rest;
  }
  char buffer[28];  // 20 digits, 6 separators and a sign
  char* const end = std::end(buffer);
  char* at = end;
  while (rest >= 1000) {
    at -= 3;
    std::memcpy(at, kTriples.data() + 3 * (rest % 1000), 3);
    *--at = separator;
    rest /= 1000;
  }
  const std::size_t lead = rest >= 100 ? 3 : rest >= 10 ? 2 : 1;
  at -= lead;
  std::memcpy(at, kTriples.data() + 3 * rest + (3 - lead), lead);
  if (negative) *--at = '-';
  return std::string(at, end);
}

// Decimal digits, with a leading "-" when negative, grouped by three from the right.
template <typename Int>
std::string group_by_thousands(Int value, std::string_view separator) {
  if (separator.size() == 1) return group_by_thousands_with(value, separator.front());
  char digits[24];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  const std::string_view text(digits, static_cast<std::size_t>(written - digits));
  const std::size_t sign = text.starts_with('-') ? 1 : 0;
  const std::size_t count = text.size() - sign;
  const std::size_t separators = (count - 1) / 3;
  std::string out;
  out.resize_and_overwrite(text.size() + separators * separator.size(), [&](char* buffer, std::size_t) {
    char* out_at = buffer;
    if (sign) *out_at++ = '-';
    // The first group holds what is left over from the groups of three.
    std::size_t group = count - separators * 3;
    for (std::size_t i = sign; i < text.size();) {
      out_at = std::copy_n(text.data() + i, group, out_at);
      i += group;
      if (i < text.size()) out_at = std::copy(separator.begin(), separator.end(), out_at);
      group = 3;
    }
    // The written length, not the size handed in: libstdc++ 12 may pass the grown capacity there.
    return static_cast<std::size_t>(out_at - buffer);
  });
  return out;
}

bool groups_by_thousands(const GroupingPolicy& policy) {
  return policy.digits == kDecimalDigits && policy.groups.size() == 1 && policy.groups[0] == 3;
}

std::string group_digits(std::string text, const GroupingPolicy& policy) {
  const auto first = text.find_first_of(policy.digits);
  if (first == std::string::npos || policy.groups.empty()) return text;
  auto last = text.find_first_not_of(policy.digits, first);
  if (last == std::string::npos) last = text.size();
  std::string out(text, 0, first);
  std::string run(text, first, last - first);
  // Walk from the right, collecting groups, then emit left to right.
  std::vector<std::string_view> groups;
  std::size_t end = run.size();
  std::size_t index = 0;
  while (end > 0) {
    const std::size_t size = std::max<std::size_t>(1, policy.groups[std::min(index, policy.groups.size() - 1)]);
    const std::size_t begin = end > size ? end - size : 0;
    groups.emplace_back(std::string_view(run).substr(begin, end - begin));
    end = begin;
    ++index;
  }
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
    if (it != groups.rbegin()) out.append(policy.separator);
    out.append(*it);
  }
  out.append(text, last, std::string::npos);
  return out;
}

}  // namespace

GroupingPolicy grouping_policy_for(std::optional<std::string_view> locale) {
  return groups_with_blank(locale) ? blank_policy() : comma_policy();
}

std::string format_grouped_integer(std::uint64_t value, std::optional<std::string_view> locale) {
  return group_by_thousands(value, groups_with_blank(locale) ? " " : ",");
}

std::string format_grouped_signed(std::int64_t value, std::optional<std::string_view> locale) {
  return group_by_thousands(value, groups_with_blank(locale) ? " " : ",");
}

std::string format_spaced_integer(std::optional<std::int64_t> value) {
  if (!value) return "-";
  return group_by_thousands(*value, " ");
}

std::string format_grouped_integer(std::uint64_t value, const GroupingPolicy& policy) {
  if (groups_by_thousands(policy)) return group_by_thousands(value, policy.separator);
  return group_digits(std::to_string(value), policy);
}

std::string format_grouped_signed(std::int64_t value, const GroupingPolicy& policy) {
  if (groups_by_thousands(policy)) return group_by_thousands(value, policy.separator);
  return group_digits(std::to_string(value), policy);
}

}  // namespace quillhaven_viewmodel
