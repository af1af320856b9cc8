#include "krev_minimap_renderer/canvas/fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "qh_test_log/capture.hpp"
#include "test_fonts.hpp"

namespace {

using namespace krev_minimap_renderer;
using canvas_test::build_of;
using canvas_test::file_bytes;

constexpr const char* kTarget = "krev_minimap_renderer::assets";

// Compares only the start of the message, so details logged after it may vary. The events are held
// in a local so that both iterators belong to one container.
bool logged(const qh_test::LogCapture& log, spdlog::level::level_enum level, std::string_view start) {
  auto events = log.events();
  return std::any_of(events.begin(), events.end(),
                     [&](const auto& e) { return e.level == level && e.message.starts_with(start); });
}

TEST(Fonts, PrimaryFileIsTheFirstThatParses) {
  qh_test::LogCapture log({kTarget});
  const auto dejavu = file_bytes(canvas_test::kDejaVu);
  auto only_bold = load_game_fonts(build_of({{"gui/fonts/Tessaline_Bold.ttf", dejavu}}));
  ASSERT_TRUE(only_bold);
  EXPECT_EQ(*only_bold->primary_data, dejavu);

  // Bytes that are no font: the first name is present but cannot be parsed, so loading must warn
  // and go on to the next name instead of giving up.
  const std::vector<std::uint8_t> garbage(64, 0x5A);
  auto broken_first = load_game_fonts(
      build_of({{"gui/fonts/Tessaline.ttf", garbage}, {"gui/fonts/Tessaline_Regular.ttf", dejavu}}));
  ASSERT_TRUE(broken_first);
  EXPECT_EQ(*broken_first->primary_data, dejavu);
  EXPECT_TRUE(logged(log, spdlog::level::warn, "Failed to parse game font path=gui/fonts/Tessaline.ttf"));
  EXPECT_TRUE(broken_first->fallbacks.empty());
}

TEST(Fonts, BuildsWithoutPrimaryAreSkippedThenTheSystemFontIsUsed) {
  const auto microhei = file_bytes(canvas_test::kMicroHei);
  const auto dejavu = file_bytes(canvas_test::kDejaVu);
  // The Korean fallback alone does not make a build's fonts.
  auto fallback_only = build_of({{"gui/fonts/TessalineKO_Bold.ttf", microhei}});
  EXPECT_FALSE(load_game_fonts(fallback_only));

  // The given build has only a fallback and the first of the others is empty, so both are passed
  // over. The second one supplies primary and fallback together, with one scale factor per
  // fallback.
  std::vector<GameFileReader> others{build_of({}), build_of({{"gui/fonts/Tessaline.ttf", dejavu},
                                                             {"gui/fonts/TessalineKO_Bold.ttf", microhei}})};
  auto from_other = load_minimap_fonts(fallback_only, others);
  ASSERT_TRUE(from_other);
  EXPECT_EQ(from_other->fallbacks.size(), 1u);
  EXPECT_EQ(from_other->fallback_scale_factors.size(), 1u);

  qh_test::LogCapture log({kTarget});
  auto system = load_minimap_fonts(build_of({}), {});
  ASSERT_TRUE(system);
  EXPECT_TRUE(system->fallbacks.empty());
  EXPECT_TRUE(logged(log, spdlog::level::warn, "no Tessaline TTF in game files (older client?)"));

  // One path does not exist and the other names no font file; both are passed over and the result
  // carries an error text.
  const std::string_view nowhere[] = {"/nonexistent/font.ttf", "/etc/hostname"};
  auto none = load_minimap_fonts(build_of({}), {}, nowhere);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no usable font found in the game files or on the system");
}

TEST(Fonts, ScaleFactorGivesCapitalMFourFifthsOfTheSize) {
  // DejaVu Sans: ascent 1901, descent -483, M from 0 to 1493: rows 37..100 of 100, so 0.8 / 0.63.
  auto font = Font::parse(std::make_shared<const std::vector<std::uint8_t>>(file_bytes(canvas_test::kDejaVu)));
  ASSERT_TRUE(font);
  EXPECT_FLOAT_EQ(font->ascent(), 1901.0f);
  EXPECT_FLOAT_EQ(font->descent(), -483.0f);
  // This is about 1.27. At size 10 the font is drawn at 12.7, where M is 12.7 * 1493 / 2384, or
  // about 8 pixels high.
  EXPECT_FLOAT_EQ(font_scale_factor(*font), 0.8f / 0.63f);
}

TEST(Fonts, TextGoesWholeToTheFirstFontThatHasEveryCharacter) {
  auto set = load_game_fonts(build_of({{"gui/fonts/Tessaline.ttf", file_bytes(canvas_test::kDejaVu)},
                                       {"gui/fonts/Source_Han_Sans_CN_Bold_TL.ttf", file_bytes(canvas_test::kMicroHei)}}));
  ASSERT_TRUE(set);
  // No index means the primary font; an index counts within the fallbacks, so 0 is the first
  // fallback and not the primary.
  EXPECT_EQ(select_font_for_text(*set, "Captain"), std::nullopt);
  EXPECT_EQ(select_font_for_text(*set, ""), std::nullopt);
  EXPECT_EQ(select_font_for_text(*set, "Kim \xEA\xB9\x80"), std::optional<std::size_t>{0});  // Latin + Hangul
  // A character no font has: the primary font draws it.
  EXPECT_EQ(select_font_for_text(*set, "\xF3\xB0\x80\x80"), std::nullopt);

  // The text is not split: the Latin letters also go to the fallback, scaled by the factor at the
  // same index. The returned pointer refers to a font the set owns.
  auto mixed = set->font_for("Kim \xEA\xB9\x80", 10.0f);
  EXPECT_EQ(mixed.font, set->fallbacks[0].get());
  EXPECT_FLOAT_EQ(mixed.pixel_scale, 10.0f * set->fallback_scale_factors[0]);
  // A factor list shorter than the font list keeps the font but takes the primary factor.
  set->fallback_scale_factors.clear();
  mixed = set->font_for("\xEA\xB9\x80", 10.0f);
  EXPECT_EQ(mixed.font, set->fallbacks[0].get());
  EXPECT_FLOAT_EQ(mixed.pixel_scale, 10.0f * set->primary_scale_factor);
}

}  // namespace
