#pragma once
// UTF-8: the one checker, decoder and cutter that every text of the program goes through.
// "Well-formed" is the Unicode standard's form: no overlong forms, no surrogates (U+D800 to U+DFFF),
// nothing above U+10FFFF. Where bytes are not well-formed, each maximal subpart (the longest start of
// a well-formed sequence, at least one byte) is one unit and stands for U+FFFD, as Unicode's
// "substitution of maximal subparts" and Python's errors="replace" have it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace krev_core {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Appends `cp` as one to four UTF-8 bytes; the caller has checked that it is a valid code point.
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// One unit of UTF-8: a character, or a maximal ill-formed subpart.
struct Utf8Unit {
  char32_t code_point = 0;  // kReplacementCharacter for an ill-formed subpart
  std::uint8_t length = 0;  // bytes, 1 to 4
  bool valid = false;
};

// The unit that starts at `pos`, which must lie inside `text`; reads nothing past the end.
Utf8Unit decode_utf8(std::string_view text, std::size_t pos);

// The length of the longest well-formed prefix: the offset of the first unit that is not a
// character, or the size when the whole text is well-formed.
std::size_t valid_utf8_prefix(std::string_view text);
inline bool is_valid_utf8(std::string_view text) { return valid_utf8_prefix(text) == text.size(); }

// The bytes of the character at the start of `text` that breaks a line or controls a terminal (C0, DEL, C1,
// U+2028, U+2029), or 0: names from outside refuse them and log lines show them escaped.
inline std::size_t control_character_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < 0x20 || first == 0x7F) return 1;
  if (text.size() >= 2 && first == 0xC2 && static_cast<unsigned char>(text[1]) >= 0x80 &&
      static_cast<unsigned char>(text[1]) <= 0x9F) {
    return 2;
  }
  if (text.size() >= 3 && text.substr(0, 2) == "\xE2\x80" &&
      (text[2] == static_cast<char>(0xA8) || text[2] == static_cast<char>(0xA9))) {
    return 3;
  }
  return 0;
}

// `bytes` with every maximal ill-formed subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The last unit boundary at or before `pos` (a `pos` past the end means the end).
std::size_t utf8_boundary_before(std::string_view text, std::size_t pos);
// The longest prefix of at most `max_bytes` bytes that ends on a unit boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);
// The longest suffix of at most `max_bytes` bytes that starts on a unit boundary.
std::string_view utf8_suffix(std::string_view text, std::size_t max_bytes);

// Whether `bytes` starts with a surrogate code point in three-byte form (ED A0 80 to ED BF BF):
// not UTF-8, but what writers that let lone surrogates through produce.
bool starts_with_encoded_surrogate(std::string_view bytes);

}  // namespace krev_core
