#include "quillhaven_viewmodel/unpacker/search.hpp"

#include "krev_core/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quillhaven_viewmodel::unpacker {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;

std::uint64_t load_word(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The number of bytes of a word that start a character (that are not 10xxxxxx).
std::size_t char_starts(std::uint64_t word) {
  const std::uint64_t continuations = (word & ~(word << 1) & kHighBits) >> 7;  // one low bit per such byte
  return 8 - static_cast<std::size_t>((continuations * kLowBits) >> 56);
}

// Whether a word holds a line feed or a carriage return.
bool has_line_break(std::uint64_t word) {
  const auto has_zero = [](std::uint64_t w) { return ((w - kLowBits) & ~w & kHighBits) != 0; };
  return has_zero(word ^ (kLowBits * '\n')) || has_zero(word ^ (kLowBits * '\r'));
}

// The start of the `count`-th character before `pos` in valid UTF-8 text, or 0. Eight bytes at a time
// while the characters to pass are more than a word holds.
std::size_t back_chars(std::string_view text, std::size_t pos, std::size_t count) {
  if (count == 0) return pos;
  while (pos >= 8) {
    const std::size_t starts = char_starts(load_word(text.data() + pos - 8));
    if (starts >= count) break;
    count -= starts;
    pos -= 8;
  }
  while (pos > 0) {
    --pos;
    if (!is_continuation(text[pos]) && --count == 0) return pos;
  }
  return 0;
}

// The start of the `count`-th character after `pos` in valid UTF-8 text, or its end.
std::size_t forward_chars(std::string_view text, std::size_t pos, std::size_t count) {
  if (count == 0 || pos >= text.size()) return pos;
  ++pos;
  while (text.size() - pos >= 8) {
    const std::size_t starts = char_starts(load_word(text.data() + pos));
    if (starts >= count) break;
    count -= starts;
    pos += 8;
  }
  for (; pos < text.size(); ++pos) {
    if (!is_continuation(text[pos]) && --count == 0) return pos;
  }
  return text.size();
}

std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return !is_continuation(c); }));
}

}  // namespace

std::string flatten_snippet_lines(std::string_view text) {
  std::string out;
  out.resize_and_overwrite(text.size(), [text](char* data, std::size_t) {
    std::size_t read = 0;
    std::size_t length = 0;
    while (read < text.size()) {
      // Line breaks are rare: words without one are copied whole.
      if (text.size() - read >= 8) {
        const std::uint64_t word = load_word(text.data() + read);
        if (!has_line_break(word)) {
          std::memcpy(data + length, &word, sizeof word);
          read += 8;
          length += 8;
          continue;
        }
      }
      const char c = text[read++];
      data[length] = c == '\n' ? ' ' : c;
      length += c != '\r' ? 1 : 0;
    }
    return length;
  });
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
