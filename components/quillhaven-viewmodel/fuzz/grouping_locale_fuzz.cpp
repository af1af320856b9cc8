// libFuzzer target: a locale code (settings, the system's language) read as a language tag to group digits.
// The first eight bytes are the number, the rest the code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "quillhaven_viewmodel/formatting/grouping.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t value = 0;
  const std::size_t head = size < sizeof value ? size : sizeof value;
  std::memcpy(&value, data, head);
  const std::string_view locale(reinterpret_cast<const char*>(data) + head, size - head);
  const auto policy = quillhaven_viewmodel::grouping_policy_for(locale);
  const auto text = quillhaven_viewmodel::format_grouped_integer(value, locale);
  if (text != quillhaven_viewmodel::format_grouped_integer(value, policy)) std::abort();
  std::string digits;
  for (const char c : text) {
    if (c != policy.separator[0]) digits.push_back(c);
  }
  if (digits != std::to_string(value)) std::abort();
  const auto signed_text = quillhaven_viewmodel::format_grouped_signed(static_cast<std::int64_t>(value), locale);
  if (signed_text != quillhaven_viewmodel::format_grouped_signed(static_cast<std::int64_t>(value), policy)) {
    std::abort();
  }
  return 0;
}
