#pragma once
// Byte order of texts, the order of dict keys. Keys are short and mostly differ early, so the first
// eight bytes are compared as one big-endian word before the library compare is asked.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace dovuzeruro::pickle::detail {

inline std::uint64_t leading_word(std::string_view s) {
  const std::size_t n = s.size();
  std::uint64_t w = 0;
  if (n >= 8) {
    std::memcpy(&w, s.data(), 8);
    if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
  } else if (n >= 4) {
    // Two overlapping loads cover four to seven bytes.
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    std::memcpy(&lo, s.data(), 4);
    std::memcpy(&hi, s.data() + n - 4, 4);
    if constexpr (std::endian::native == std::endian::big) {
      lo = std::byteswap(lo);
      hi = std::byteswap(hi);
    }
    w = std::uint64_t{lo} | (std::uint64_t{hi} << (8 * (n - 4)));
  } else {
    for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
  }
  // The bytes were gathered little-endian first; the word must compare like the text.
  return std::byteswap(w);
}

// Shorter texts are padded with zero bytes, so a smaller word means a smaller text; equal words
// leave it to the full compare.
inline bool text_less(std::string_view a, std::string_view b) {
  const std::uint64_t x = leading_word(a);
  const std::uint64_t y = leading_word(b);
  if (x != y) return x < y;
  return a < b;
}

// Hash of a text for the key index of large dicts: its first and last eight bytes and its length.
// `word` is leading_word(s).
inline std::uint32_t text_hash(std::string_view s, std::uint64_t word) {
  std::uint64_t tail = 0;
  if (s.size() > 8) std::memcpy(&tail, s.data() + s.size() - 8, 8);
  const std::uint64_t h = (word ^ (tail * 0xC2B2AE3D27D4EB4FULL) ^ s.size()) * 0x9E3779B97F4A7C15ULL;
  return static_cast<std::uint32_t>(h >> 32);
}

// Whether `s` is the text whose leading word is `word` and whose bytes are `key`. Keys are short:
// the bytes past the first eight are compared a word at a time, the last word overlapping.
inline bool same_text(std::string_view s, std::string_view key, std::uint64_t word) {
  const std::size_t n = s.size();
  if (n != key.size() || leading_word(s) != word) return false;
  if (n <= 8) return true;
  if (n > 40) return std::memcmp(s.data() + 8, key.data() + 8, n - 8) == 0;
  for (std::size_t at = 8;; at += 8) {
    if (at + 8 > n) at = n - 8;
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, s.data() + at, 8);
    std::memcpy(&y, key.data() + at, 8);
    if (x != y) return false;
    if (at + 8 >= n) return true;
  }
}

// A dict of at least this many entries carries a key index: a table of entry numbers (plus one, zero
// for an empty slot) right after its entries, found by linear probing from the text hash.
inline constexpr std::size_t kIndexedDictSize = 4;

}  // namespace dovuzeruro::pickle::detail
