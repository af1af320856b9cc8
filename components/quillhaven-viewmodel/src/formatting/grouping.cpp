#include "quillhaven_viewmodel/formatting/grouping.hpp"

#include <algorithm>
#include <charconv>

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

std::vector<std::string_view> split_subtags(std::string_view tag) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dash = tag.find('-', start);
    parts.push_back(tag.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) return parts;
    start = dash + 1;
  }
}

// A well-formed language tag (the langtag production of BCP 47); its primary language subtag in lower case,
// or none. Parsed by hand: it runs for every grouped number, and a locale library costs microseconds here.
std::optional<std::string> primary_language(std::string_view tag) {
  const auto parts = split_subtags(tag);
  std::size_t i = 0;
  auto at = [&](auto&& test) { return i < parts.size() && test(parts[i]); };
  const auto language = parts[0];
  if (!all_of(language, is_alpha) || !sized(language, 2, 8)) return std::nullopt;
  ++i;
  if (language.size() <= 3) {
    for (int n = 0; n < 3 && at([](auto p) { return p.size() == 3 && all_of(p, is_alpha); }); ++n) ++i;  // extlang
  }
  if (at([](auto p) { return p.size() == 4 && all_of(p, is_alpha); })) ++i;  // script
  if (at([](auto p) { return (p.size() == 2 && all_of(p, is_alpha)) || (p.size() == 3 && all_of(p, is_digit)); })) {
    ++i;  // region
  }
  while (at([](auto p) {
    return (sized(p, 5, 8) && all_of(p, is_alnum)) || (p.size() == 4 && is_digit(p[0]) && all_of(p, is_alnum));
  })) {
    ++i;  // variants
  }
  while (at([](auto p) { return p.size() == 1 && is_alnum(p[0]) && p[0] != 'x' && p[0] != 'X'; })) {
    ++i;  // an extension: its singleton, then at least one subtag of 2 to 8
    if (!at([](auto p) { return sized(p, 2, 8) && all_of(p, is_alnum); })) return std::nullopt;
    while (at([](auto p) { return sized(p, 2, 8) && all_of(p, is_alnum); })) ++i;
  }
  if (at([](auto p) { return p == "x" || p == "X"; })) {
    ++i;  // private use: at least one subtag of 1 to 8
    if (!at([](auto p) { return sized(p, 1, 8) && all_of(p, is_alnum); })) return std::nullopt;
    while (at([](auto p) { return sized(p, 1, 8) && all_of(p, is_alnum); })) ++i;
  }
  if (i != parts.size()) return std::nullopt;
  std::string lower(language);
  for (auto& c : lower) c = static_cast<char>(c | 0x20);
  return lower;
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
  std::string tag = locale ? std::string(*locale) : std::string("en-US");
  std::replace(tag.begin(), tag.end(), '_', '-');
  auto language = primary_language(tag);
  if (!language) language = "en";
  return *language == "fr" ? blank_policy() : comma_policy();
}

std::string format_grouped_integer(std::uint64_t value, std::optional<std::string_view> locale) {
  return group_digits(std::to_string(value), grouping_policy_for(locale));
}

std::string format_grouped_signed(std::int64_t value, std::optional<std::string_view> locale) {
  return group_digits(std::to_string(value), grouping_policy_for(locale));
}

std::string format_grouped_integer(std::uint64_t value, const GroupingPolicy& policy) {
  return group_digits(std::to_string(value), policy);
}

std::string format_grouped_signed(std::int64_t value, const GroupingPolicy& policy) {
  return group_digits(std::to_string(value), policy);
}

}  // namespace quillhaven_viewmodel
