#include "krev_core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;
using namespace krev_core;

std::string hex(std::string_view s) {
  std::string out;
  for (unsigned char c : s) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15], out += ' ';
  return out;
}

// Expected results are Python's: bytes.decode("utf-8", "replace") and the offset at which a strict
// decode stops.
TEST(Utf8, ChecksAndDecodesLikeThePythonCodec) {
  const std::string R(kReplacementUtf8);
  struct Case {
    std::string bytes;
    std::size_t valid_prefix;
    std::string lossy;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"abc", 3, "abc"},
      // The eight-byte ASCII steps, then a character and a bad byte just after them.
      {"abcdefghijklmnop\xC3\xA9", 18, "abcdefghijklmnop\xC3\xA9"},
      {"abcdefghi\xFF", 9, "abcdefghi" + R},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\xA2", 9, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\xA2"},
      {"\xEF\xBF\xBD", 3, "\xEF\xBF\xBD"},                          // a real U+FFFD
      {"\xF4\x8F\xBF\xBF", 4, "\xF4\x8F\xBF\xBF"},                  // U+10FFFF
      {"\xED\x9F\xBF\xEE\x80\x80", 6, "\xED\x9F\xBF\xEE\x80\x80"},  // either side of the surrogates
      // Overlong forms.
      {"\xC0\xAF", 0, R + R},
      {"\xC1\xBF", 0, R + R},
      {"\xE0\x80\xAF", 0, R + R + R},
      {"\xE0\x9F\xBF", 0, R + R + R},
      {"\xF0\x80\x80\xAF", 0, R + R + R + R},
      {"\xF0\x8F\xBF\xBF", 0, R + R + R + R},
      // Surrogates.
      {"\xED\xA0\x80", 0, R + R + R},
      {"a\xED\xBF\xBF", 1, "a" + R + R + R},
      // Above U+10FFFF, and lead bytes that no sequence has.
      {"\xF4\x90\x80\x80", 0, R + R + R + R},
      {"\xF5\x80\x80\x80", 0, R + R + R + R},
      {"\xF8\x88\x80\x80\x80", 0, R + R + R + R + R},
      {"\xFE\xFF", 0, R + R},
      // Sequences cut short, at the end and before other bytes: one unit each.
      {"a\xE2\x82", 1, "a" + R},
      {"\xF0\x9F\x9A", 0, R},
      {"\xC3", 0, R},
      {"\xE2\x82z", 0, R + "z"},
      {"\xF0\x9F\x9Az", 0, R + "z"},
      // Lone continuation bytes.
      {"\x80", 0, R},
      {"\xBF\xBF", 0, R + R},
      // The standard's example of maximal subparts.
      {"z\xF1\x80\x80\xE1\x80\xC2y\x80x\x80\xBFw", 1, "z" + R + R + R + "y" + R + "x" + R + R + "w"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(c.bytes));
    EXPECT_EQ(valid_utf8_prefix(c.bytes), c.valid_prefix);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid_prefix == c.bytes.size());
    EXPECT_EQ(hex(utf8_lossy(c.bytes)), hex(c.lossy));
    // Unit by unit, the decoder gives the same text back, with the code points of the characters.
    std::string decoded;
    for (std::size_t i = 0; i < c.bytes.size();) {
      const Utf8Unit unit = decode_utf8(c.bytes, i);
      ASSERT_GE(unit.length, 1);
      ASSERT_LE(i + unit.length, c.bytes.size());
      EXPECT_EQ(unit.valid, unit.code_point != kReplacementCharacter || c.bytes.substr(i, 3) == kReplacementUtf8);
      append_utf8(decoded, unit.code_point);
      if (unit.valid) {
        EXPECT_EQ(decoded.substr(decoded.size() - unit.length), c.bytes.substr(i, unit.length));
      }
      i += unit.length;
    }
    EXPECT_EQ(hex(decoded), hex(c.lossy));
  }
  EXPECT_EQ(decode_utf8("\xF0\x9F\x9A\xA2", 0).code_point, U'\U0001F6A2');
  EXPECT_EQ(decode_utf8("x\xC3\xA9", 1).code_point, U'\u00E9');
}

TEST(Utf8, CutsOnlyBetweenUnits) {
  struct Case {
    std::string text;
    std::size_t max_bytes;
    std::string prefix;
    std::string suffix;
  };
  const Case cases[] = {
      {"abc", 5, "abc", "abc"},
      {"abcdef", 3, "abc", "def"},
      {"a\xE2\x82\xACz", 0, "", ""},
      {"a\xE2\x82\xACz", 2, "a", "z"},
      {"a\xE2\x82\xACz", 3, "a", "z"},
      {"a\xE2\x82\xACz", 4, "a\xE2\x82\xAC", "\xE2\x82\xACz"},
      {"\xF0\x9F\x9A\xA2\xF0\x9F\x9A\xA2", 7, "\xF0\x9F\x9A\xA2", "\xF0\x9F\x9A\xA2"},
      {"aaaaaaaaaaaaaa\xC3\xA9", 15, "aaaaaaaaaaaaaa", "aaaaaaaaaaaaa\xC3\xA9"},
      // Ill-formed bytes: a maximal subpart stays whole, lone continuation bytes are units of their own.
      {"\xE2\x82z\xE2\x82", 1, "", ""},
      {"\xE2\x82z\xE2\x82", 3, "\xE2\x82z", "z\xE2\x82"},
      {"\x80\x80\x80\x80\x80", 2, "\x80\x80", "\x80\x80"},
      {"\xE0\x80\x80", 1, "\xE0", "\x80"},
      {"\xF4\x90\x80\x80", 2, "\xF4\x90", "\x80\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(c.text) + "at most " + std::to_string(c.max_bytes));
    EXPECT_EQ(hex(utf8_prefix(c.text, c.max_bytes)), hex(c.prefix));
    EXPECT_EQ(hex(utf8_suffix(c.text, c.max_bytes)), hex(c.suffix));
  }
  EXPECT_EQ(utf8_boundary_before("a\xE2\x82\xAC", 99), 4u);
}

TEST(Utf8, FindsEncodedSurrogates) {
  EXPECT_TRUE(starts_with_encoded_surrogate("\xED\xA0\x80"));
  EXPECT_TRUE(starts_with_encoded_surrogate("\xED\xBF\xBFz"));
  EXPECT_FALSE(starts_with_encoded_surrogate("\xED\x9F\xBF"));
  EXPECT_FALSE(starts_with_encoded_surrogate("\xED\xA0"));
  EXPECT_FALSE(starts_with_encoded_surrogate("\xED\xA0z"));
}

}  // namespace
