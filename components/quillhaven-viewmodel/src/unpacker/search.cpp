#include "quillhaven_viewmodel/unpacker/search.hpp"

#include "krev_core/utf8.hpp"

#include <algorithm>
#include <vector>

namespace quillhaven_viewmodel::unpacker {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Offsets `count` characters before or after `pos` in valid UTF-8 text, stopping at its ends.
std::size_t back_chars(std::string_view text, std::size_t pos, std::size_t count) {
  while (count > 0 && pos > 0) {
    --pos;
    while (pos > 0 && is_continuation(text[pos])) --pos;
    --count;
  }
  return pos;
}

std::size_t forward_chars(std::string_view text, std::size_t pos, std::size_t count) {
  while (count > 0 && pos < text.size()) {
    pos += krev_core::decode_utf8(text, pos).length;
    --count;
  }
  return pos;
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += krev_core::decode_utf8(text, pos).length) ++count;
  return count;
}

}  // namespace

std::string flatten_snippet_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      out += ' ';
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

std::string search_match_snippet(std::string_view content, std::size_t start, std::size_t end, std::size_t context) {
  return search_match_snippet(content, krev_core::is_valid_utf8(content), start, end, context);
}

std::string search_match_snippet(std::string_view content, bool content_is_utf8, std::size_t start, std::size_t end,
                                 std::size_t context) {
  end = std::min(end, content.size());
  start = std::min(start, end);
  if (content_is_utf8) {
    // Bounds inside a character move to its start, so the match keeps every byte it covered.
    start = krev_core::utf8_boundary_before(content, start);
    if (end < content.size() && is_continuation(content[end])) {
      end = forward_chars(content, krev_core::utf8_boundary_before(content, end), 1);
    }
    const std::size_t from = back_chars(content, start, context);
    const std::size_t to = forward_chars(content, end, context);
    return flatten_snippet_lines(content.substr(from, to - from));
  }

  const std::size_t reach = context > content.size() / 4 ? content.size() : 4 * context;  // bytes, not characters
  const std::size_t window_from = start > reach ? start - reach : 0;
  const std::size_t window_to = content.size() - end > reach ? end + reach : content.size();
  const std::string window = krev_core::utf8_lossy(content.substr(window_from, window_to - window_from));
  const std::string match = krev_core::utf8_lossy(content.substr(start, end - start));
  const std::size_t found = window.find(match);
  if (found == std::string::npos) return flatten_snippet_lines(match);
  const std::size_t before = char_count(std::string_view(window).substr(0, found));
  const std::size_t from_char = before > context ? before - context : 0;
  const std::size_t from = forward_chars(window, 0, from_char);
  const std::size_t to = forward_chars(window, from, char_count(match) + 2 * context);
  return flatten_snippet_lines(std::string_view(window).substr(from, to - from));
}

std::string search_match_snippet(std::span<const std::byte> content, std::size_t start, std::size_t end,
                                 std::size_t context) {
  return search_match_snippet(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()), start,
                              end, context);
}

}  // namespace quillhaven_viewmodel::unpacker
