// Readable text colours: figures from contrast_reference.py (colorsys and the guidelines' formulas),
// and the properties every result keeps.
#include "quillhaven/app/ui_text/contrast.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

namespace {

using namespace quillhaven::app::ui_text;

using Rgb = std::array<std::uint32_t, 3>;

// Red is in the lowest byte and alpha in the highest, so {200, 30, 30} packs to 0xFF1E1EC8.
// Channels must stay within 255, or their bits spill into the next one.
PackedColor packed(Rgb c, std::uint32_t alpha = 255) { return c[0] | (c[1] << 8) | (c[2] << 16) | (alpha << 24); }

TEST(EnsureContrast, MatchesTheReferenceScript) {
  struct Case {
    Rgb colour;
    Rgb background;
    Rgb expected;
  };
  // The same colour can move either way: grey 128 rises to 133 on a dark background and drops to
  // 109 on a light one, while {60, 120, 250} is kept on 15 because it already reads well there. On
  // the mid grey 128, white reaches only about 3.95 and black about 5.32, so the green goes dark.
  const Case cases[] = {
      {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}},
      {{128, 128, 128}, {30, 30, 30}, {133, 133, 133}},
      {{128, 128, 128}, {240, 240, 240}, {109, 109, 109}},
      {{200, 30, 30}, {20, 20, 24}, {227, 67, 67}},
      {{255, 215, 0}, {255, 255, 255}, {137, 116, 0}},
      {{60, 120, 250}, {15, 15, 15}, {60, 120, 250}},
      {{60, 120, 250}, {250, 250, 250}, {36, 104, 249}},
      {{90, 200, 90}, {128, 128, 128}, {9, 27, 9}},
      {{240, 100, 220}, {230, 230, 230}, {186, 18, 162}},
      {{10, 10, 40}, {0, 0, 0}, {103, 103, 217}},
      {{0, 255, 255}, {255, 255, 255}, {0, 131, 131}},
      {{120, 60, 0}, {60, 30, 0}, {221, 110, 0}},
  };
  for (const auto& c : cases) {
    const PackedColor result = ensure_contrast(packed(c.colour), packed(c.background));
    EXPECT_EQ(result, packed(c.expected)) << c.colour[0] << "," << c.colour[1] << "," << c.colour[2] << " on "
                                          << c.background[0] << "," << c.background[1] << "," << c.background[2];
  }
}

TEST(EnsureContrast, KeepsACompliantColourWithItsAlpha) {
  const PackedColor translucent_black = packed({0, 0, 0}, 0x40);
  // The whole packed value must come back, alpha 0x40 included; a colour that already passes isn't
  // made opaque.
  EXPECT_EQ(ensure_contrast(translucent_black, packed({255, 255, 255})), translucent_black);
  // This is the largest ratio possible: (1 + 0.05) / (0 + 0.05).
  EXPECT_FLOAT_EQ(contrast_ratio(packed({0, 0, 0}), packed({255, 255, 255})), 21.0F);
}

// Over many random pairs: the result reaches the ratio and is opaque, unless the colour already did;
// a grey stays a grey.
TEST(EnsureContrast, EveryResultIsReadableOpaqueAndGreysStayGrey) {
  // The fixed seed repeats the same pairs on every run with a given standard library, so a failure
  // can be reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> byte(0, 255);
  for (int i = 0; i < 4000; ++i) {
    const bool grey = i % 4 == 0;
    const std::uint32_t level = byte(random);
    // Braces evaluate their elements from left to right, which keeps the order of the random draws
    // fixed.
    const Rgb colour = grey ? Rgb{level, level, level} : Rgb{byte(random), byte(random), byte(random)};
    // Alpha 0x80 tells the two outcomes apart: a kept colour still has it, an adjusted one has
    // 255.
    const PackedColor input = packed(colour, 0x80);
    const PackedColor background = packed({byte(random), byte(random), byte(random)});
    const PackedColor result = ensure_contrast(input, background);
    if (contrast_ratio(input, background) >= kMinimumContrast) {
      EXPECT_EQ(result, input);
      // The opaque check below would fail for a kept colour, whose alpha is still 0x80.
      continue;
    }
    EXPECT_EQ(result >> 24, 255U);
    // The ratio is measured on the packed bytes, so rounding to whole channel values must not take
    // it below the minimum.
    EXPECT_GE(contrast_ratio(result, background), kMinimumContrast);
    if (grey) {
      // Red is compared with green here and with blue below, which together prove all three equal.
      EXPECT_EQ(result & 0xFF, (result >> 8) & 0xFF);
      EXPECT_EQ(result & 0xFF, (result >> 16) & 0xFF);
    }
  }
}

TEST(TextColorOn, PicksTheMoreContrastingOfWhiteAndNearBlack) {
  struct Case {
    Rgb background;
    PackedColor expected;
  };
  // Grey 118 is the close case, where white wins by a small margin; the luminance check at the end
  // pins the figure behind it.
  const Case cases[] = {
      {{255, 255, 255}, kNearBlack}, {{0, 0, 0}, kWhite},         {{118, 118, 118}, kWhite},
      {{200, 30, 30}, kWhite},       {{255, 215, 0}, kNearBlack}, {{40, 40, 120}, kWhite},
  };
  for (const auto& c : cases) EXPECT_EQ(text_color_on(packed(c.background)), c.expected) << c.background[0];
  // The grey of luminance 0.18: 4.57 against white, 4.17 against near-black.
  EXPECT_NEAR(relative_luminance(packed({118, 118, 118})), 0.181F, 0.001F);
}

}  // namespace
