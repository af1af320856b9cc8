#include "krev_core/utf8.hpp"

#include <cstring>

namespace krev_core {
namespace {

constexpr Utf8Unit ill_formed(std::size_t length) {
  return {kReplacementCharacter, static_cast<std::uint8_t>(length), false};
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

Utf8Unit decode_utf8(std::string_view text, std::size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const std::size_t left = text.size() - pos;
  const unsigned b0 = p[0];
  if (b0 < 0x80) return {b0, 1, true};
  // The well-formed sequences: the first byte sets the length and the range of the second byte
  // (which rules out overlong forms, surrogates and values above U+10FFFF); later bytes are 80..BF.
  std::size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return ill_formed(1);
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k == left) return ill_formed(k);
    const unsigned b = p[k];
    if (b < low || b > high) return ill_formed(k);
    low = 0x80;
    high = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, static_cast<std::uint8_t>(length), true};
}

std::size_t valid_utf8_prefix(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: most texts of the game and of the user are mostly ASCII.
    if (n - i >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    // Two-byte characters (accented Latin, Greek, Cyrillic) without the general decoder.
    if (p[i] >= 0xC2 && p[i] <= 0xDF && n - i >= 2 && is_continuation(p[i + 1])) {
      i += 2;
      continue;
    }
    const Utf8Unit unit = decode_utf8(text, i);
    if (!unit.valid) return i;
    i += unit.length;
  }
  return n;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (true) {
    const std::size_t good = i + valid_utf8_prefix(bytes.substr(i));
    out.append(bytes.substr(i, good - i));
    if (good == bytes.size()) return out;
    out.append(kReplacementUtf8);
    i = good + decode_utf8(bytes, good).length;
  }
}

std::size_t utf8_boundary_before(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  // A unit continues only over continuation bytes and is at most four bytes long, so the unit
  // holding `pos` starts at the nearest other byte within three bytes back, or at `pos` itself.
  if (!is_continuation(p[pos])) return pos;
  for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
    if (is_continuation(p[pos - back])) continue;
    return decode_utf8(text, pos - back).length > back ? pos - back : pos;
  }
  return pos;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  return text.substr(0, utf8_boundary_before(text, max_bytes));
}

std::string_view utf8_suffix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t start = text.size() - max_bytes;
  while (utf8_boundary_before(text, start) != start) ++start;
  return text.substr(start);
}

bool starts_with_encoded_surrogate(std::string_view bytes) {
  if (bytes.size() < 3) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xBF && is_continuation(p[2]);
}

}  // namespace krev_core
