#pragma once
// Byte-level helpers over UTF-8 query text: ASCII folding and the Unicode white-space set.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillhaven_config::query {

std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

// Length in bytes of the white-space character at `pos`, or 0 when there is none there.
// Invalid UTF-8 is never white space.
std::size_t white_space_at(std::string_view text, std::size_t pos);
bool contains_white_space(std::string_view text);
std::string_view trim_white_space(std::string_view text);

// White space, "(", ")" or "|" at `pos` (or the end of the text).
bool boundary_at(std::string_view text, std::size_t pos);

}  // namespace quillhaven_config::query
