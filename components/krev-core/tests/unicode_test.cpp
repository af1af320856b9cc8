#include "krev_core/unicode.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Unicode, LowerCasesBeyondAscii) {
  EXPECT_EQ(krev_core::to_lower_unicode("NVIDIA GeForce"), "nvidia geforce");
  EXPECT_EQ(krev_core::to_lower_unicode("ÉCOLE ΣΑΣ"), "école σας");
  EXPECT_EQ(krev_core::to_lower_unicode("İ"), "i\xCC\x87");
  EXPECT_EQ(krev_core::to_lower_unicode(""), "");
}

TEST(Unicode, UpperCasesFully) {
  EXPECT_EQ(krev_core::to_upper_unicode("pcy009_CrashCrew"), "PCY009_CRASHCREW");
  // Upper-casing can lengthen a text.
  EXPECT_EQ(krev_core::to_upper_unicode("straße ß"), "STRASSE SS");
  EXPECT_EQ(krev_core::to_upper_unicode("école"), "ÉCOLE");
  EXPECT_EQ(krev_core::to_upper_unicode(""), "");
}

TEST(Unicode, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(krev_core::trim_unicode("\t\u00A0 Microsoft Corporation \u3000\n"), "Microsoft Corporation");
  EXPECT_EQ(krev_core::trim_unicode("   "), "");
  EXPECT_EQ(krev_core::trim_unicode("a"), "a");
  EXPECT_EQ(krev_core::trim_unicode(" \xFF\xC2\xA0"), "\xFF");
}

TEST(Unicode, FindsWhiteSpaceByCharacter) {
  struct Case {
    const char* text;
    std::size_t length;
  };
  const Case cases[] = {
      {" ", 1},
      {"\t", 1},
      {"\xC2\x85", 2},      // NEL
      {"\xE3\x80\x80", 3},  // ideographic space
      {"\xE2\x80\xA9", 3},  // paragraph separator
      {"\xE2\x80\x8B", 0},  // zero width space is not white space
      {"\xC0\xA0", 0},      // an overlong space is no character at all
      {"\xE3\x80", 0},
      {"a", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(krev_core::white_space_at(c.text, 0), c.length) << c.text;
}

TEST(Unicode, AlphabeticTexts) {
  struct Case {
    const char* text;
    bool alphabetic;
  };
  const Case cases[] = {
      {"cit", true},   {"", true},     {"\xC3\x84rmel", true}, {"\xE8\x88\xB9", true},
      {"cit1", false}, {"a_b", false}, {"a b", false},         {"\xC3", false},  // cut short
  };

  for (const auto& c : cases) EXPECT_EQ(krev_core::is_all_alphabetic(c.text), c.alphabetic) << c.text;
}

}  // namespace
