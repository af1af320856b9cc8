#pragma once
// How deeply JSON text nests arrays and objects, counted outside strings, before any parser sees it: a
// recursive parser or a recursive copy of the parsed value must not meet outside text nested without bound.

#include <cstddef>
#include <string_view>

namespace krev_core {

// False as soon as the text opens more than `limit` arrays or objects at once. A stray closing bracket never
// lowers the count below zero, so it cannot buy extra depth.
constexpr bool json_nesting_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

static_assert(json_nesting_within("[[1]]", 2) && !json_nesting_within("[[1]]", 1));
static_assert(json_nesting_within("\"[[[\"", 0) && !json_nesting_within("]]][[", 1));

}  // namespace krev_core
