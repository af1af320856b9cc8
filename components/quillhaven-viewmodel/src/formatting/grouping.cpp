#include "quillhaven_viewmodel/formatting/grouping.hpp"

#include <unicode/locid.h>

#include <algorithm>
#include <charconv>

namespace quillhaven_viewmodel {
namespace {

constexpr std::string_view kDecimalDigits = "0123456789";

GroupingPolicy comma_policy() { return {",", {3}, kDecimalDigits}; }
// A plain U+0020: a no-break space would not survive copying into every place the text goes.
GroupingPolicy blank_policy() { return {" ", {3}, kDecimalDigits}; }

// The primary language subtag of a well-formed tag, in lower case; none when the tag is not well-formed.
std::optional<std::string> primary_language(std::string_view tag) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale =
      icu::Locale::forLanguageTag(icu::StringPiece(tag.data(), static_cast<int32_t>(tag.size())), status);
  if (U_FAILURE(status) || locale.isBogus()) return std::nullopt;
  return std::string(locale.getLanguage());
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

}  // namespace quillhaven_viewmodel
