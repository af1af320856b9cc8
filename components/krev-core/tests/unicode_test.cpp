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
}

}  // namespace
