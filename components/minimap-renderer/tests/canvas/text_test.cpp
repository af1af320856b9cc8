#include "krev_minimap_renderer/canvas/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>

#include "test_fonts.hpp"

namespace {

using namespace krev_minimap_renderer;

class Text : public ::testing::Test {
 protected:
  FontSet fonts = canvas_test::dejavu_set();
  const Font& font = *fonts.primary;
};

// Bounding box of the pixels that a drawing touched, and whether any matched a predicate.
struct Ink {
  std::int64_t left = INT64_MAX, top = INT64_MAX, right = -1, bottom = -1;
};
template <typename P>
Ink ink_of(const Pixmap& p, P&& wanted) {
  Ink ink;
  for (std::uint32_t y = 0; y < p.height(); ++y)
    for (std::uint32_t x = 0; x < p.width(); ++x)
      if (wanted(p.rgba(x, y))) {
        ink.left = std::min<std::int64_t>(ink.left, x);
        ink.top = std::min<std::int64_t>(ink.top, y);
        ink.right = std::max<std::int64_t>(ink.right, x);
        ink.bottom = std::max<std::int64_t>(ink.bottom, y);
      }
  return ink;
}

TEST(FormatThousands, GroupsDigitsAndKeepsTheSign) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {-1234, "-1,234"},
      {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
      {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_thousands(value), text) << value;
}

TEST_F(Text, SizeFollowsAdvancesAndTheFontSpan) {
  EXPECT_EQ(text_size(20, 20, font, ""), (TextSize{0, 20}));
  const auto one = text_size(20, 20, font, "M");
  const auto two = text_size(20, 20, font, "MM");
  EXPECT_GT(one.width, 10u);
  EXPECT_LE(two.width, 2 * one.width);
  EXPECT_GE(two.width + 1, 2 * one.width);
  EXPECT_EQ(text_size(40, 40, font, "M").height, 40u);
}

TEST_F(Text, DrawsInkWithinItsBoxAndClipsAtTheEdges) {
  Pixmap p(120, 40);
  draw_text(p, 0xFFFFFF, 10, 5, 20, 20, font, "Hello");
  const auto ink = ink_of(p, [](auto px) { return px[3] > 0; });
  const auto size = text_size(20, 20, font, "Hello");
  EXPECT_GE(ink.left, 10);
  EXPECT_GE(ink.top, 5);
  EXPECT_LE(ink.right, 10 + static_cast<std::int64_t>(size.width));
  EXPECT_LE(ink.bottom, 5 + 20);
  // Full coverage paints the colour opaque.
  EXPECT_EQ(ink_of(p, [](auto px) { return px == std::array<std::uint8_t, 4>{255, 255, 255, 255}; }).right >= 0, true);

  Pixmap edge(20, 10);
  draw_text(edge, 0xFFFFFF, -15, -8, 30, 30, font, "WW");  // hangs over the top-left corner
  draw_text(edge, 0xFFFFFF, 12, 4, 30, 30, font, "WW");    // and the bottom-right one
  EXPECT_GE(ink_of(edge, [](auto px) { return px[3] > 0; }).right, 0);
}

TEST_F(Text, TruncatesWithDots) {
  const auto dots = text_size(12, 12, font, "..").width;
  EXPECT_EQ(truncate_to_width("Battleship", 1000, 12, 12, font), "Battleship");
  EXPECT_EQ(truncate_to_width("Battleship", dots, 12, 12, font), "..");
  const auto cut = truncate_to_width("Battleship", 40, 12, 12, font);
  EXPECT_TRUE(cut.ends_with(".."));
  EXPECT_TRUE(std::string("Battleship").starts_with(cut.substr(0, cut.size() - 2)));
  EXPECT_LE(text_size(12, 12, font, cut).width, 40u);
}

TEST_F(Text, WrapsAtWhiteSpaceAndCutsLongWords) {
  EXPECT_EQ(wrap_text("", 100, 12, 12, font), std::vector<std::string>{""});
  EXPECT_EQ(wrap_text(" \t\n ", 100, 12, 12, font), std::vector<std::string>{""});
  EXPECT_EQ(wrap_text("  one   two ", 1000, 12, 12, font), std::vector<std::string>{"one two"});
  const auto w = static_cast<std::int32_t>(text_size(12, 12, font, "aaaa").width);
  EXPECT_EQ(wrap_text("aaaa aaaa aa", w, 12, 12, font), (std::vector<std::string>{"aaaa", "aaaa", "aa"}));
  EXPECT_EQ(wrap_text("aaaaaaaaa b", w, 12, 12, font), (std::vector<std::string>{"aaaa", "aaaa", "a b"}));
  // A character wider than the width stays alone on its line.
  EXPECT_EQ(wrap_text("WW", 1, 12, 12, font), (std::vector<std::string>{"W", "W"}));
}

TEST_F(Text, ShipLabelColoursFollowWhichTextsArePresent) {
  constexpr std::uint32_t kRed = 0x0000FF;  // RGB(255, 0, 0)
  auto is_red = [](auto px) { return px[0] > 200 && px[1] < 40 && px[3] > 200; };
  auto is_white = [](auto px) { return px[0] > 200 && px[1] > 200 && px[3] > 200; };
  // scale 1: the last line starts 12 + 14 above the anchor, the one above it a line spacing higher.
  Pixmap both(200, 100);
  draw_ship_label(both, 100, 60, "Player", "Cruiser", kRed, fonts, 1.0f);
  const Ink upper = ink_of(both, is_white), lower = ink_of(both, is_red);
  EXPECT_GE(lower.top, 60 - 26);
  ASSERT_LT(upper.bottom, lower.top);
  // The player's line, its shadow included, and the ship's line are apart: a row between them stays clear.
  bool clear_row = false;
  for (std::int64_t y = upper.bottom + 1; y < lower.top && !clear_row; ++y) {
    bool inked = false;
    for (std::uint32_t x = 0; x < both.width(); ++x)
      inked = inked || both.rgba(x, static_cast<std::uint32_t>(y))[3] > 0;
    clear_row = !inked;
  }
  EXPECT_TRUE(clear_row) << "player line ends at " << upper.bottom << ", ship line starts at " << lower.top;
  EXPECT_GE(upper.top, 60 - 26 - 2 * 14) << "the player's line stays close above the ship's";

  Pixmap upper_only(200, 100);
  draw_ship_label(upper_only, 100, 60, "Player", std::nullopt, kRed, fonts, 1.0f);
  EXPECT_LT(ink_of(upper_only, is_white).right, 0);
  const auto red = ink_of(upper_only, is_red);
  EXPECT_GE(red.top, 60 - 26);
  EXPECT_NEAR((red.left + red.right) / 2.0, 100, 3);  // centred on the anchor

  Pixmap uncoloured(200, 100);
  draw_ship_label(uncoloured, 100, 60, "Player", "Cruiser", std::nullopt, fonts, 1.0f);
  EXPECT_LT(ink_of(uncoloured, is_red).right, 0);
  EXPECT_GE(ink_of(uncoloured, is_white).bottom, 60 - 38 + 12);

  Pixmap nothing(50, 50);
  draw_ship_label(nothing, 25, 25, std::nullopt, std::nullopt, kRed, fonts, 1.0f);
  EXPECT_LT(ink_of(nothing, [](auto px) { return px[3] > 0; }).right, 0);
}

TEST_F(Text, GlowTitleIsCentredOverTheSpan) {
  Pixmap p(768, 800);
  draw_glow_title(p, "VICTORY", std::string("Base captured"), 0x00FF00, false, fonts, 768);
  const float title_size = 96.0f * fonts.primary_scale_factor;
  const auto t = text_size(title_size, title_size, font, "VICTORY");
  const auto white = ink_of(p, [](auto px) { return px[0] > 250 && px[1] > 250 && px[2] > 250; });
  EXPECT_NEAR((white.left + white.right) / 2.0, 384, 6);
  EXPECT_GE(white.left, (768 - static_cast<std::int64_t>(t.width)) / 2);
  // The glow is a darker green around the white title.
  EXPECT_GE(ink_of(p, [](auto px) { return px[1] > 100 && px[0] < 10; }).right, 0);
  // The grey subtitle stands below the title.
  const auto grey = ink_of(p, [](auto px) { return px[0] == 200 && px[1] == 200 && px[2] == 200; });
  EXPECT_GT(grey.top, white.bottom);
}

// Cells from the glyph cache are those rasterised at the pen position itself, for pens whole pixels apart on
// either side of zero and at several fractions; what has no cells has none either way. So are those through a
// memo that goes from glyph to glyph, scale to scale and fraction to fraction.
TEST_F(Text, CachedGlyphsAreThoseRasterisedInPlace) {
  Font::CellsMemo memo;
  for (const float size : {14.0f, 14.5f}) {
    const float s = size / (font.ascent() - font.descent());
    for (const char32_t ch : {U'g', U'W', U'.'}) {
      const auto glyph = font.glyph_id(ch);
      for (const float fx : {0.0f, 0.25f, 0.7f, 0.999f}) {
        for (const float wx : {0.0f, 1.0f, 37.0f, -3.0f, 1000.0f}) {
          for (const float baseline : {10.0f, 10.5f, -2.375f, 400.8f}) {
            const auto direct = font.rasterise(glyph, s, s, wx + fx, baseline);
            const auto cached = font.rasterise_cached(glyph, s, s, wx + fx, baseline);
            const auto memoised = font.rasterise_cached(glyph, s, s, wx + fx, baseline, memo);
            ASSERT_TRUE(direct && cached && memoised);
            for (const auto& [left, top, coverage] : {std::tuple{cached->left, cached->top, cached->coverage.get()},
                                                      std::tuple{memoised->left, memoised->top, memoised->coverage}}) {
              EXPECT_EQ(left, direct->left);
              EXPECT_EQ(top, direct->top);
              EXPECT_EQ(coverage->width, direct->width);
              EXPECT_EQ(coverage->height, direct->height);
              EXPECT_EQ(coverage->cells, direct->cells) << static_cast<std::uint32_t>(ch) << " " << wx + fx;
            }
          }
        }
      }
    }
  }
  const float s = 14.0f / (font.ascent() - font.descent());
  // A pen too far out for the cache, then one near again, through the same memo.
  for (const float x : {1.5e9f, -1.5e9f, 3.25f}) {
    const auto glyph = font.glyph_id(U'g');
    const auto direct = font.rasterise(glyph, s, s, x, 10.0f);
    const auto memoised = font.rasterise_cached(glyph, s, s, x, 10.0f, memo);
    ASSERT_TRUE(direct && memoised) << x;
    EXPECT_EQ(memoised->left, direct->left);
    EXPECT_EQ(memoised->top, direct->top);
    EXPECT_EQ(memoised->coverage->cells, direct->cells) << x;
  }
  EXPECT_FALSE(font.rasterise_cached(font.glyph_id(U' '), s, s, 3.5f, 10.0f));
  EXPECT_FALSE(font.rasterise_cached(font.glyph_id(U' '), s, s, 3.5f, 10.0f, memo));
  EXPECT_FALSE(font.rasterise_cached(font.glyph_id(U'g'), s, s, std::nanf(""), 10.0f, memo));
  EXPECT_FALSE(font.rasterise_cached(font.glyph_id(U'g'), s, s, std::nanf(""), 10.0f));
  EXPECT_FALSE(font.rasterise_cached(font.glyph_id(U'g'), s, s, 3.0f, std::numeric_limits<float>::infinity()));
}

// Drawn text against each glyph rasterised in place and mixed in one channel at a time in single precision:
// over a varied background, clipped at every edge of the pixmap.
// Small text, and large text whose glyphs have runs of empty and of full cells.
TEST_F(Text, DrawnTextIsEachGlyphMixedInPlace) {
  for (const auto& [scale, width, height] :
       {std::tuple{15.0f, 60U, 24U}, std::tuple{23.5f, 90U, 40U}, std::tuple{64.0f, 256U, 96U}}) {
    SCOPED_TRACE(scale);
    Pixmap drawn(width, height);
    std::uint32_t state = 99;
    for (std::size_t i = 0; i < std::size_t{width} * height * 4; ++i) {
      state = state * 1664525u + 1013904223u;
      drawn.data()[i] = static_cast<std::uint8_t>(state >> 24);
    }
    const std::uint32_t colour = rgb_word(250, 120, 7);
    for (const std::array<std::int32_t, 2> at : {std::array{3, 2}, std::array{-6, -5}, std::array{40, 14}}) {
      Pixmap want = drawn;
      const float span = font.ascent() - font.descent();
      const float sx = scale / span, sy = scale / span;
      float caret = static_cast<float>(at[0]);
      const float baseline = static_cast<float>(at[1]) + font.ascent() * sy;
      std::uint32_t previous = 0;
      const std::u32string text = U"Wavy g,j";
      for (std::size_t k = 0; k < text.size(); ++k) {
        const auto glyph = font.glyph_id(text[k]);
        if (k > 0) caret += font.kerning(previous, glyph) * sx;
        if (const auto cells = font.rasterise(glyph, sx, sy, caret, baseline)) {
          for (std::uint32_t j = 0; j < cells->height; ++j) {
            for (std::uint32_t i = 0; i < cells->width; ++i) {
              const std::int64_t px = std::int64_t{cells->left} + i, py = std::int64_t{cells->top} + j;
              if (px < 0 || py < 0 || px >= want.width() || py >= want.height()) continue;
              const float c = cells->cells[j * cells->width + i] / 255.0f;
              if (c < 0.01f) continue;
              std::uint8_t* p = want.data() + py * want.stride() + px * 4;  // B, G, R, A
              const std::array<float, 4> source{static_cast<float>((colour >> 16) & 0xFF),
                                                static_cast<float>((colour >> 8) & 0xFF),
                                                static_cast<float>(colour & 0xFF), 255.0f};
              for (int ch = 0; ch < 4; ++ch) {
                const float mixed = p[ch] * (1.0f - c) + source[ch] * c;
                p[ch] = static_cast<std::uint8_t>(std::clamp(mixed, 0.0f, 255.0f));
              }
            }
          }
        }
        caret += font.advance(glyph) * sx;
        previous = glyph;
      }
      draw_text(drawn, colour, at[0], at[1], scale, scale, font, "Wavy g,j");
      ASSERT_EQ(std::vector<std::uint8_t>(drawn.data(), drawn.data() + std::size_t{width} * height * 4),
                std::vector<std::uint8_t>(want.data(), want.data() + std::size_t{width} * height * 4))
          << at[0] << "," << at[1];
    }
  }
}

// Texts drawn from the thread's laid-out runs against the same texts laid out glyph by glyph as they are drawn:
// several scripts (Hangul through the fallback font), kerned pairs, broken UTF-8, sizes up to glyphs too big to
// keep, over a varied background and clipped at every edge. Each text is drawn along a path, so that its glyphs'
// kept cells are both reused and replaced.
class TextRuns : public ::testing::Test {
 protected:
  void TearDown() override { detail::use_text_runs(true); }

  static Pixmap background(std::uint32_t width, std::uint32_t height) {
    Pixmap out(width, height);
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < std::size_t{width} * height * 4; ++i) {
      state = state * 1664525u + 1013904223u;
      out.data()[i] = static_cast<std::uint8_t>(state >> 24);
    }
    return out;
  }
  static std::vector<std::uint8_t> bytes_of(const Pixmap& p) {
    return {p.data(), p.data() + std::size_t{p.stride()} * p.height()};
  }
  // The same drawing with runs and without, compared byte for byte.
  template <typename Draw>
  void expect_same_either_way(std::uint32_t width, std::uint32_t height, Draw&& draw) {
    Pixmap with_runs = background(width, height), laid_out_each_time = background(width, height);
    detail::use_text_runs(true);
    draw(with_runs);
    draw(with_runs);  // drawn again from the runs made the first time
    detail::use_text_runs(false);
    draw(laid_out_each_time);
    draw(laid_out_each_time);
    detail::use_text_runs(true);
    ASSERT_EQ(bytes_of(with_runs), bytes_of(laid_out_each_time));
  }

  FontSet fonts = *load_game_fonts(
      canvas_test::build_of({{"gui/fonts/Tessaline.ttf", canvas_test::file_bytes(canvas_test::kDejaVu)},
                             {"gui/fonts/TessalineKO_Bold.ttf", canvas_test::file_bytes(canvas_test::kMicroHei)}}));
  const std::vector<std::string> texts{"AVAWAY To Wavy.",
                                       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xCE\xA9\xCE\xB4",
                                       "\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98 Kim",
                                       "g,j_|[12,345]",
                                       "broken \xFF\xC3 utf8 \xE2\x82",
                                       "",
                                       "x"};
};

TEST_F(TextRuns, DrawnTextIsTheSameAsLaidOutEachTime) {
  struct Case {
    float scale;
    std::uint32_t colour;
  };
  for (const auto& [scale, colour] : {Case{9.0f, 0xFFFFFF}, Case{11.3f, rgb_word(250, 120, 7)}, Case{14.0f, 0},
                                      Case{40.0f, rgb_word(3, 200, 90)}, Case{200.0f, rgb_word(90, 90, 255)}}) {
    for (const auto& text : texts) {
      for (const Font* font : {fonts.primary.get(), fonts.fallbacks[0].get()}) {
        SCOPED_TRACE(testing::Message() << scale << " '" << text << "' " << (font == fonts.primary.get()));
        const TextSize from_run = text_size(scale, scale, *font, text);
        detail::use_text_runs(false);
        EXPECT_EQ(from_run, text_size(scale, scale, *font, text));
        expect_same_either_way(160, 70, [&](Pixmap& p) {
          for (std::int32_t step = 0; step < 12; ++step) {
            const std::int32_t x = -static_cast<std::int32_t>(scale) * 2 + step * 17, y = -30 + step * 9;
            draw_text(p, colour, x, y, scale, scale, *font, text);
            draw_text_shadowed(p, colour, x + 1000, y, scale, scale, *font, text);  // off to the right
            draw_text_shadowed(p, colour, 150 - step, 60 - step / 3, scale, scale, *font, text);
          }
        });
      }
    }
  }
}

TEST_F(TextRuns, ShipLabelsAndTitlesAreTheSameAsLaidOutEachTime) {
  for (const float zoom : {0.8f, 1.0f, 1.37f}) {
    SCOPED_TRACE(zoom);
    expect_same_either_way(300, 120, [&](Pixmap& p) {
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const float x = -20.0f + 47.3f * static_cast<float>(i), y = 10.0f + 21.7f * static_cast<float>(i % 5);
        const std::optional<std::uint32_t> colour =
            i % 3 == 0 ? std::nullopt
                       : std::optional<std::uint32_t>(rgb_word(static_cast<std::uint8_t>(40 * i), 255, 80));
        draw_ship_label(p, x, y, texts[i], texts[(i + 2) % texts.size()], colour, fonts, zoom);
        draw_ship_label(p, x + 3.5f, y + 60.0f, std::nullopt, texts[i], colour, fonts, zoom);
      }
    });
  }
  expect_same_either_way(400, 300, [&](Pixmap& p) {
    draw_glow_title(p, "AVAST", std::string("\xEA\xB9\x80 wins"), rgb_word(0, 200, 255), true, fonts, 400);
  });
}

// A long battle names many ships: the runs stay within their bounds, and texts drawn after they were emptied
// are drawn as before.
TEST_F(TextRuns, ManyNamesStayWithinBoundsAndDrawTheSame) {
  detail::use_text_runs(true);
  const Font& font = *fonts.primary;
  Pixmap scratch(64, 16);
  std::size_t most_glyphs = 0, most_bytes = 0;
  for (int i = 0; i < 6000; ++i) {
    draw_text(scratch, 0xFFFFFF, i % 40 - 20, i % 7, 12, 12, font, "Ship name " + std::to_string(i));
    most_glyphs = std::max(most_glyphs, detail::text_runs_held().glyphs);
    most_bytes = std::max(most_bytes, detail::text_runs_held().cell_bytes);
  }
  EXPECT_GT(most_glyphs, 0u);
  EXPECT_LE(most_glyphs, 33000u);  // 6000 names hold some 80000 glyphs
  EXPECT_LE(most_bytes, std::size_t{9} << 20);
  expect_same_either_way(120, 40, [&](Pixmap& p) {
    for (const int i : {5, 5999, 3000})
      draw_text_shadowed(p, 0xFFFFFF, 3, i % 11, 12, 12, font, "Ship name " + std::to_string(i));
  });
}

}  // namespace
