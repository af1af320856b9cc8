#include "query/text.hpp"

#include <cstdint>

namespace quillhaven_config::query {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

namespace {

bool is_unicode_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace

std::size_t white_space_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return is_unicode_white_space(b0) ? 1 : 0;
  std::size_t len = 0;
  std::uint32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else {
    return 0;  // four-byte characters hold no white space
  }
  if (pos + len > text.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return is_unicode_white_space(cp) ? len : 0;
}

bool contains_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (white_space_at(text, i) != 0) return true;
  }
  return false;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (std::size_t n = white_space_at(text, start)) start += n;
  std::size_t end = text.size();
  // Walk back to the start of the last character, which is at most three bytes long when white.
  while (end > start) {
    bool trimmed = false;
    for (std::size_t len = 1; len <= 3 && len <= end - start; ++len) {
      if (white_space_at(text, end - len) == len) {
        end -= len;
        trimmed = true;
        break;
      }
    }
    if (!trimmed) break;
  }
  return text.substr(start, end - start);
}

bool boundary_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return true;
  const char c = text[pos];
  return c == '(' || c == ')' || c == '|' || white_space_at(text, pos) != 0;
}

}  // namespace quillhaven_config::query
