// The top strip and the centre banners.

#include <gtest/gtest.h>

#include "../../src/canvas/draw_variants.hpp"
#include "draw_test_support.hpp"
#include "krev_minimap_renderer/canvas/shapes.hpp"
#include "krev_minimap_renderer/canvas/text.hpp"

namespace {

using namespace draw_test;

// Pixel checks compare with these colours exactly, so a column counts as bar only where the bar
// covers it in full; a half-covered column is a blend and equals neither.
constexpr Colour kLeft{76, 232, 170};
constexpr Colour kRight{254, 77, 42};

// Texts that tell which label was asked for; outcome and reason in mixed case.
class MixedCaseLabels final : public LabelProvider {
 public:
  // The variant held by the label picks the text. An end reason is either free text, returned with
  // a prefix, or a code, answered with one fixed text. Kinds not tested here, the advantage among
  // them, fall through to the empty string.
  std::string text(const HudLabel& label) const override {
    if (const auto* o = std::get_if<HudLabel::Outcome>(&label.kind)) return o->value == 0 ? "Victory" : "Other";
    if (const auto* r = std::get_if<HudLabel::EndReason>(&label.kind)) {
      if (const auto* free = std::get_if<std::string>(&r->reason)) return "reason: " + *free;
      return "Known reason";
    }
    if (std::holds_alternative<HudLabel::BattleStartsIn>(label.kind)) return "Soon";
    return "";  // no advantage text
  }
};

DrawCommand::ScoreBar score_bar(std::int32_t left, std::int32_t right, std::int32_t win) {
  DrawCommand::ScoreBar bar;
  bar.left_score = left;
  bar.right_score = right;
  bar.win_score = win;
  bar.left_colour = {kLeft[0], kLeft[1], kLeft[2]};
  bar.right_colour = {kRight[0], kRight[1], kRight[2]};
  return bar;
}

TEST(TopBar, ScoreBarsGrowFromTheEdgesToHalfTheWidth) {
  struct Case {
    std::int32_t left, right, win;
    std::int64_t left_end;     // first column past the left bar; 0 for none
    std::int64_t right_start;  // first column of the right bar fully covered; 768 for none
  };
  // A full bar is 382 columns, so 500 of 1000 gives 191 and 250 of 1000 gives 95.5. The right bar
  // then starts at 768 - 95.5 = 672.5, which makes 673 its first full column. Two full bars leave
  // columns 382 to 385 free between them.
  const std::array<Case, 5> cases{{
      {500, 250, 1000, 191, 673},  // 191 and 95.5 pixels
      {0, 0, 0, 0, 768},           // 0 / 0: no bars
      {10, 0, 0, 382, 768},        // a positive score over a win score of 0 fills its half
      {-5, 2000, 1000, 0, 386},    // negative: none; above the win score: exactly half
      {1000, 1000, 1000, 382, 386},
  }};
  auto canvas = make_canvas();
  for (const auto& c : cases) {
    // One canvas serves all cases, so leftovers would show: the fourth case expects no left bar
    // right after one of full length.
    const auto image = render(canvas, {score_bar(c.left, c.right, c.win)});
    // Row 31 lies below the score pills.
    if (c.left_end > 0) {
      EXPECT_EQ(pixel(image, c.left_end - 1, 31), kLeft) << c.left;
    }
    EXPECT_NE(pixel(image, c.left_end, 31), kLeft) << c.left;
    if (c.right_start < 768) {
      EXPECT_EQ(pixel(image, c.right_start, 31), kRight) << c.right;
      EXPECT_EQ(pixel(image, 767, 31), kRight) << c.right;
    }
    // With no right bar this looks at column 767, the last one; in the first case at column 672,
    // which is half covered.
    EXPECT_NE(pixel(image, c.right_start - 1, 31), kRight) << c.right;
  }
}

TEST(TopBar, AdvantageTextShowsOnlyWithALevelAndAText) {
  auto canvas = make_canvas();
  auto bar = score_bar(300, 200, 1000);
  const auto plain = render(canvas, {bar});
  bar.advantage_level = 255;
  bar.advantage_side = 0;
  EXPECT_FALSE(box_differs(render(canvas, {bar}), plain, 0, 0, 768, 32));
  bar.advantage_level = 1;
  const auto left = render(canvas, {bar});
  EXPECT_TRUE(box_differs(left, plain, 0, 0, 384, 32));
  EXPECT_FALSE(box_differs(left, plain, 384, 0, 384, 32));
  bar.advantage_side = 1;
  const auto right = render(canvas, {bar});
  EXPECT_FALSE(box_differs(right, plain, 0, 0, 384, 32));
  EXPECT_TRUE(box_differs(right, plain, 384, 0, 384, 32));
  // An empty text neither shows nor widens the pill.
  canvas.set_label_provider(std::make_shared<MixedCaseLabels>());
  // Level 1 and side 1 are still set, so only the empty text can keep this picture equal to the
  // plain one.
  EXPECT_FALSE(box_differs(render(canvas, {bar}), plain, 0, 0, 768, 32));
}

TEST(TopBar, ClockTextsPadMinutesAndSeconds) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  // 125 seconds are 2 * 60 + 5. Minutes are padded to two digits but not carried into hours, so
  // 6000 seconds read 100:00.
  for (const auto& c :
       {Case{125, "02:05"}, Case{44, "00:44"}, Case{3599, "59:59"}, Case{6000, "100:00"}, Case{0, "00:00"}})
    EXPECT_EQ(clock_text(c.seconds), c.text);
}

TEST(TopBar, TimerIsCentredOverTheHeader) {
  for (const auto layout : {PanelLayout::MapOnly, PanelLayout::BothPanels}) {
    auto canvas = make_canvas(layout);
    const auto empty = render(canvas, {});
    // The centre is 384 with the map alone and 664 with both panels, which is also the middle of
    // the map at 280 + 384.
    const std::int64_t cx = canvas.header_width() / 2;
    const auto counting_up = render(canvas, {DrawCommand::Timer{std::nullopt, 3599.7f}});
    EXPECT_TRUE(box_differs(counting_up, empty, cx - 25, 2, 50, 16));
    EXPECT_FALSE(box_differs(counting_up, empty, 0, 0, cx - 40, 32));
    EXPECT_FALSE(box_differs(counting_up, empty, cx + 40, 0, canvas.frame_width() - cx - 40, 32));
    EXPECT_FALSE(box_differs(counting_up, empty, cx - 40, 21, 80, 11));  // no second line
    const auto counting_down = render(canvas, {DrawCommand::Timer{125, 44.9f}});
    EXPECT_TRUE(box_differs(counting_down, empty, cx - 20, 21, 40, 11));
  }
}

TEST(TopBar, BuffRowsSkipMissingIconsAndShowCountsFromTwo) {
  CanvasIcons icons;
  icons.powerup_icons.emplace("a", solid_icon(32, 32, {255, 0, 0}));
  icons.powerup_icons.emplace("b", solid_icon(4, 4, {0, 0, 255}));
  auto canvas = make_canvas(PanelLayout::BothPanels, std::move(icons));
  const auto empty = render(canvas, {});
  // The first list fills the left row, the second the right one. "missing" has no icon and takes
  // no room, so b follows a directly.
  DrawCommand::BuffPanel panel{{{"a", 1}, {"missing", 5}, {"b", 12}}, {{"b", 12}, {"a", 1}}};
  const auto image = render(canvas, {panel});
  // The map begins at column 280 and the row 4 further in. Icons come out 16 wide whether their
  // source is 32 or 4, with a gap of 2: a covers left to left + 15, b left + 18 to left + 33.
  const std::int64_t left = 280 + 4;
  // a over 16 columns from x, no count; b right after it, its count after the icon.
  EXPECT_EQ(pixel(image, left, 32), (Colour{255, 0, 0}));
  EXPECT_EQ(pixel(image, left + 15, 47), (Colour{255, 0, 0}));
  EXPECT_EQ(pixel(image, left + 18, 40), (Colour{0, 0, 255}));
  EXPECT_EQ(pixel(image, left + 33, 40), (Colour{0, 0, 255}));
  EXPECT_TRUE(box_differs(image, empty, left + 34, 36, 14, 12));
  // Right row: the count stands left of the edge, the icon left of the count, then a.
  const auto& fonts = canvas.fonts();
  // The width of the count depends on the font, so it is measured at the same scaled size and cut
  // to whole columns.
  const auto cw = static_cast<std::int64_t>(
      text_size(10 * fonts.primary_scale_factor, 10 * fonts.primary_scale_factor, *fonts.primary, "12").width);
  const std::int64_t right = 280 + 768 - 4 - cw;
  EXPECT_EQ(pixel(image, right - 1, 40), (Colour{0, 0, 255}));
  EXPECT_EQ(pixel(image, right - 16, 40), (Colour{0, 0, 255}));
  EXPECT_EQ(pixel(image, right - 18 - 1, 40), (Colour{255, 0, 0}));
  EXPECT_EQ(pixel(image, right - 18 - 16, 40), (Colour{255, 0, 0}));

  auto bare = make_canvas(PanelLayout::BothPanels);
  EXPECT_FALSE(box_differs(render(bare, {panel}), render(bare, {}), 0, 0, 1328, 800));
}

// The banner as the title primitive draws it with the given texts.
RgbImage expected_banner(const std::string& title, const std::optional<std::string>& subtitle, Rgb glow, bool first) {
  // The clear and the flush put background and map into the frame before the title goes over them.
  // Callers compare whole images byte for byte, so skipping either step would show.
  auto canvas = make_canvas();
  canvas.clear();
  canvas.flush_map_layer();
  draw_glow_title(canvas.frame_for_overlay(), title, subtitle, glow.word(), first, canvas.fonts(),
                  canvas.header_width());
  return canvas.image();
}

TEST(Banners, TextsComeFromTheProviderWithReasonsInCapitals) {
  auto canvas = make_canvas();
  const Rgb gold{255, 200, 50}, glow{10, 200, 10};
  // The countdown carries no colour of its own, so gold here has to equal the glow that its
  // drawing uses.
  EXPECT_EQ(render(canvas, {DrawCommand::PreBattleCountdown{15}}).data,
            expected_banner("15", "BATTLE STARTS IN", gold, true).data);
  EXPECT_EQ(render(canvas, {DrawCommand::BattleResult{HudLabel::EndReason{std::uint8_t{1}}, false, 0, glow}}).data,
            expected_banner("VICTORY", "ALL ENEMY SHIPS DESTROYED", glow, false).data);
  EXPECT_EQ(render(canvas, {DrawCommand::BattleResult{{}, true, 1, glow}}).data,
            expected_banner("DEFEAT", std::nullopt, glow, true).data);

  canvas.set_label_provider(std::make_shared<MixedCaseLabels>());
  // Provider texts such as "Soon" and "Victory" are drawn as given. Only the end reason is put in
  // capitals, prefix included. A negative count keeps its sign.
  EXPECT_EQ(render(canvas, {DrawCommand::PreBattleCountdown{-3}}).data, expected_banner("-3", "Soon", gold, true).data);
  EXPECT_EQ(render(canvas, {DrawCommand::BattleResult{std::string("Time expired"), false, 0, glow}}).data,
            expected_banner("Victory", "REASON: TIME EXPIRED", glow, false).data);
}

}  // namespace
