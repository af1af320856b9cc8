/*
 * Converts between UTF-8 and UTF-16 one code point at a time, replacing broken input instead of
 * failing.
 */
#include "qh_platform/utf16.hpp"

#include "krev_core/utf8.hpp"

namespace qh_platform {

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const krev_core::Utf8Unit unit = krev_core::decode_utf8(text, i);
    i += unit.length;
    const char32_t cp = unit.code_point;
    if (cp >= 0x10000) {
      // U+1F6A2 less 0x10000 is 0xF6A2; its upper bits give 0xD83D and its low ten bits 0xDEA2.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    // The length is checked before the next unit is read, so a high half at the very end counts as
    // unpaired.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      krev_core::append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      // The low half has been used up with the high one.
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      krev_core::append_utf8(out, krev_core::kReplacementCharacter);
    } else {
      krev_core::append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace qh_platform
