#pragma once
// Byte-level helpers over UTF-8 query text: ASCII folding and the Unicode white-space set.

#include <cstddef>
#include <string>
#include <string_view>

#include "krev_core/ascii.hpp"
#include "krev_core/unicode.hpp"

namespace quillhaven_config::query {

std::string ascii_lower(std::string_view text);
using krev_core::ascii_iequals;

using krev_core::white_space_at;
bool contains_white_space(std::string_view text);

// White space, "(", ")" or "|" at `pos` (or the end of the text).
bool boundary_at(std::string_view text, std::size_t pos);

}  // namespace quillhaven_config::query
