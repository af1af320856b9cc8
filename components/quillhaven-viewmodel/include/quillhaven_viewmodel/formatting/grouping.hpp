#pragma once
// Whole numbers for the user with digit grouping by language: French groups with a blank, every other
// language (and a code that is not a language tag) with a comma.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven_viewmodel {

struct GroupingPolicy {
  std::string_view separator;
  // Group sizes counted from the right; the last one repeats.
  std::vector<std::uint8_t> groups;
  std::string_view digits;
};

// The policy for a locale code ("fr", "fr_CA", "pt-BR"); none means en-US.
[[nodiscard]] GroupingPolicy grouping_policy_for(std::optional<std::string_view> locale);

[[nodiscard]] std::string format_grouped_integer(std::uint64_t value, std::optional<std::string_view> locale);
// A negative value keeps its leading "-".
[[nodiscard]] std::string format_grouped_signed(std::int64_t value, std::optional<std::string_view> locale);
// The same with a policy found once, for callers that group many numbers.
[[nodiscard]] std::string format_grouped_integer(std::uint64_t value, const GroupingPolicy& policy);
[[nodiscard]] std::string format_grouped_signed(std::int64_t value, const GroupingPolicy& policy);

// The Discord post's numbers: groups of three split by a blank in every language ("-1 234"), "-" for none.
[[nodiscard]] std::string format_spaced_integer(std::optional<std::int64_t> value);

}  // namespace quillhaven_viewmodel
