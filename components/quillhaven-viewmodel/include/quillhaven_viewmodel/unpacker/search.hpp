#pragma once
// One line of context around a content-search match, for the unpacker's search results.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quillhaven_viewmodel::unpacker {

// The match [start, end) of the content with `context` characters on each side, on one line. Content
// that is not UTF-8 is read lossily from a window around the match. A range outside the content, or
// bounds inside a character, are moved to the nearest valid positions.
std::string search_match_snippet(std::span<const std::byte> content, std::size_t start, std::size_t end,
                                 std::size_t context);
std::string search_match_snippet(std::string_view content, std::size_t start, std::size_t end, std::size_t context);
// The same for a caller that checked the whole content for UTF-8 once (krev_core::is_valid_utf8) and
// makes many snippets of it: nothing is read further than the window around the match.
std::string search_match_snippet(std::string_view content, bool content_is_utf8, std::size_t start, std::size_t end,
                                 std::size_t context);

// Line feeds become blanks; carriage returns are dropped.
std::string flatten_snippet_lines(std::string_view text);

}  // namespace quillhaven_viewmodel::unpacker
