/*
 * Paints one draw command at a time through a Painter and compares the shapes it leaves with
 * positions, colours and texts worked out by hand, for the timer, score bar, kill feed, chat panel
 * and large centred titles. View and icon settings stay in p.in between paints, while the rects,
 * texts and meshes read back are those of the latest paint. The expected numbers rest on a map 768
 * wide at scale 1 below a band 32 high, and on text whose characters are half the font size wide.
 * Shapes are read in paint order, so an index such as texts[40] also says what lies on top.
 */
#include "paint_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qh_collab_ui {
namespace {

using Cmd = DrawCommand;
using dovuzeruro::rpc::DeathReason;
using krev_minimap_renderer::ChatLine;
using krev_minimap_renderer::HudLabel;
using krev_minimap_renderer::KillFeedEntry;
using paint_test::expect_point;
using paint_test::expect_rect;
using paint_test::Painter;
using paint_test::texture;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(BattleOverlays, KindsWithNothingToShowAddNoShape) {
  Painter p;
  // The elapsed time decides whether a Timer shows: 30 s remaining with -2 s elapsed paints
  // nothing, and neither does an elapsed time of 0 or NaN.
  const std::vector<DrawCommand> commands{
      Cmd::TeamAdvantage{1, {255, 0, 0}, std::nullopt}, Cmd::Timer{std::nullopt, 0.0F},
      Cmd::Timer{std::optional<std::int64_t>{30}, -2.0F}, Cmd::Timer{std::nullopt, kNaN}, Cmd::ChatPanel{}};
  for (const DrawCommand& c : commands) EXPECT_TRUE(p.paint(c).empty()) << "kind " << c.index();
}

TEST(Timer, WritesClockTextsOfRemainingAndElapsedTime) {
  struct Case {
    std::optional<std::int64_t> remaining;
    // Fractions are cut, not rounded: 75.9 s is 1 min 15 s. Minutes do not roll over into hours,
    // so 6000 s reads 100:00.
    float elapsed;
    // In paint order. A remaining time comes first, held at 00:00 when negative, and the elapsed
    // time then follows with a plus sign; without one the elapsed time stands alone and unsigned.
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases{
      {std::nullopt, 75.9F, {"01:15"}},
      {std::optional<std::int64_t>{-5}, 600.0F, {"00:00", "+10:00"}},
      {std::optional<std::int64_t>{6000}, 0.5F, {"100:00", "+00:00"}},
      // Elapsed seconds saturate at 4294967295.
      {std::optional<std::int64_t>{125}, 1e30F, {"02:05", "+71582788:15"}},
      {std::nullopt, std::numeric_limits<float>::infinity(), {"71582788:15"}},
  };
  Painter p;
  for (const Case& c : cases) {
    p.paint(Cmd::Timer{c.remaining, c.elapsed});
    EXPECT_EQ(p.text_strings(), c.texts) << c.elapsed;
  }
}

TEST(Timer, CentresItsBoxOnTheBand) {
  Painter p;
  p.in.view.origin = {10, 20};
  p.paint(Cmd::Timer{std::nullopt, 75.9F});
  // "01:15" at 16 px is 40 wide; the band's middle is 10 + 384.
  ASSERT_EQ(p.rects().size(), 1U);
  expect_rect(p.rects()[0].rect, {{370, 21}, {418, 52}}, "box");
  EXPECT_EQ(p.rects()[0].rounding, 3.0F);
  expect_point(p.texts()[0].pos, {374, 22}, "clock");
  EXPECT_EQ(p.texts()[0].font, (FontId{FontFamily::Game, 16}));

  p.paint(Cmd::Timer{std::optional<std::int64_t>{-5}, 600.0F});
  const auto small = p.last_text("+10:00");
  ASSERT_TRUE(small);
  // "+10:00" is six characters of 5.5 px, 33 in total, so half of it is 16.5; y is the clock's 22
  // plus its 16 px height.
  expect_point(small->pos, {10 + 384 - 16.5F, 38}, "elapsed");
  EXPECT_EQ(small->color, Color32::opaque(180, 180, 180));
}

TEST(ScoreBar, FillsEachHalfByScoreOverWinningScore) {
  struct Case {
    // A score is divided by the winning score and held between 0 and 1: 250 / 1000 of 382 is 95.5,
    // 1500 fills the half, -5 draws no bar. With a winning score of 0 a positive score fills its
    // half and 0 stays empty.
    std::int32_t left, right, win;
    float left_width, right_width;  // 0: no bar
  };
  // W = 768 at scale 1: a half bar is 382 wide.
  const std::array<Case, 5> cases{{
      {500, 0, 1000, 191, 0},
      {1500, 250, 1000, 382, 95.5F},
      {0, 0, 0, 0, 0},
      {10, 0, 0, 382, 0},
      {-5, 3, 10, 0, 114.6F},
  }};
  const Rgb left{10, 20, 200};
  const Rgb right{200, 20, 10};
  Painter p;
  for (const Case& c : cases) {
    p.paint(Cmd::ScoreBar{std::nullopt, std::nullopt, c.left, c.right, c.win, 0xFF, 0, left, right});
    std::optional<ScreenRect> lb, rb;
    // Bars are found by colour, as a missing left bar would shift the right bar's index.
    for (const RectShape& r : p.rects()) {
      if (r.fill == Color32::opaque(10, 20, 200)) lb = r.rect;
      if (r.fill == Color32::opaque(200, 20, 10)) rb = r.rect;
    }
    EXPECT_EQ(lb.has_value(), c.left_width > 0) << c.left;
    EXPECT_EQ(rb.has_value(), c.right_width > 0) << c.right;
    if (lb) expect_rect(*lb, {{0, 0}, {c.left_width, 32}}, "left bar");
    if (rb) expect_rect(*rb, {{768 - c.right_width, 0}, {768, 32}}, "right bar");
  }
}

TEST(ScoreBar, PlacesBarsByOriginAndScale) {
  Painter p;
  p.in.view.origin = {5, 7};
  p.in.view.scale = 2;
  p.paint(Cmd::ScoreBar{std::nullopt, std::nullopt, 500, 0, 1000, 0xFF, 0, {1, 2, 3}, {4, 5, 6}});
  const auto rects = p.rects();
  ASSERT_GE(rects.size(), 2U);
  // The background has to come first or it would cover the bars. The origin is added unscaled: 7 +
  // 2 * 32 = 71.
  expect_rect(rects[0].rect, {{5, 7}, {5 + 1536, 71}}, "background");
  EXPECT_EQ(rects[0].fill, Color32::from_rgba_unmultiplied(30, 30, 30, 204));
  // The 4 px left free between the halves doubles too: (1536 - 8) / 2 = 764, and half the score
  // fills 382.
  expect_rect(rects[1].rect, {{5, 7}, {5 + 382, 71}}, "left bar");
}

TEST(ScoreBar, AdvantageTextFollowsTheAdvantagedSideOnly) {
  Painter p;
  // Side 0xFF names neither team, so advantage level 1 adds no text here; side 1 in the next paint
  // puts it beside the right score.
  p.paint(Cmd::ScoreBar{std::nullopt, std::nullopt, 500, 250, 1000, 0xFF, 1, {}, {}});
  EXPECT_EQ(p.text_strings(), (std::vector<std::string>{"500", "250"}));

  p.paint(Cmd::ScoreBar{std::nullopt, std::optional<std::string>{"3:20"}, 500, 250, 1000, 1, 1, {}, {}});
  EXPECT_EQ(p.text_strings(), (std::vector<std::string>{"500", "250", "3:20", "Strong"}));
  // Right score "250" (21 wide) at 739, "3:20" (24 wide) 4 further left, "Strong" (33 wide) 6 before that.
  expect_point(p.last_text("250")->pos, {739, 9}, "right score");
  expect_point(p.last_text("3:20")->pos, {711, 10}, "time to win");
  expect_point(p.last_text("Strong")->pos, {672, 10.5F}, "advantage");
  EXPECT_EQ(p.last_text("Strong")->font.size, 11.0F);
  const auto rects = p.rects();
  // The score boxes are the last two rects, left before right. The right one spans its whole text
  // group with 4 px at the ends: 672 - 4 = 668 and 760 + 4 = 764.
  expect_rect(rects.back().rect, {{668, 8}, {764, 24}}, "right box");
  expect_rect(rects[rects.size() - 2].rect, {{4, 8}, {33, 24}}, "left box");
}

KillFeedEntry kill(std::string killer, std::string victim, DeathReason reason = DeathReason::ARTILLERY) {
  KillFeedEntry e;
  e.killer_name = std::move(killer);
  e.victim_name = std::move(victim);
  e.reason = std::move(reason);
  e.killer_colour = {0, 255, 0};
  e.victim_colour = {255, 0, 0};
  return e;
}

TEST(KillFeed, ShowsTheFirstFiveEntriesAsPlainRowsWithoutIcons) {
  Painter p;
  const IconMap weapons{{"bomb", texture(1)}};  // holds no icon of these causes
  // The input keeps a pointer, so the map must outlive the paints that follow.
  p.in.icons.weapon_icons = &weapons;
  Cmd::KillFeed feed;
  for (int i = 0; i < 7; ++i) feed.entries.push_back(kill("k" + std::to_string(i), "v" + std::to_string(i)));
  p.paint(feed);
  const auto texts = p.texts();
  ASSERT_EQ(texts.size(), 5U);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(p.text(texts[i]), "k" + std::to_string(i) + " \u2694 v" + std::to_string(i));
    // Without a cause icon the row is one text, so it is white rather than in the killer's and
    // victim's colours.
    EXPECT_EQ(texts[i].color, kWhite);
    EXPECT_EQ(texts[i].pos.y, 32.0F + 20.0F * static_cast<float>(i));
  }
  // "k0 ⚔ v0" is 7 code points of 6 px; the box runs from y - s to y + 13 s.
  expect_point(texts[0].pos, {768 - 4 - 42, 32}, "row text");
  const auto box = p.rects()[0];
  expect_rect(box.rect, {{719, 31}, {767, 45}}, "row box");
  EXPECT_EQ(box.rounding, 2.0F);
  EXPECT_EQ(box.fill, Color32::from_rgba_unmultiplied(0, 0, 0, 140));
}

TEST(KillFeed, PicksTheDeathCauseIcon) {
  const IconMap weapons{{"torpedo", texture(11)}, {"main_caliber", texture(12)}, {"atba", texture(13)}};
  // TBOMB shares the torpedo icon, and a cause the painter does not know falls back to
  // main_caliber.
  const std::array<std::pair<DeathReason, std::uint64_t>, 5> cases{{
      {DeathReason::TORPEDO, 11},
      {DeathReason::TBOMB, 11},
      {DeathReason::ARTILLERY, 12},
      {DeathReason::ATBA, 13},
      {DeathReason::other("SOMETHING_NEW"), 12},
  }};
  Painter p;
  p.in.icons.weapon_icons = &weapons;
  for (const auto& [reason, id] : cases) {
    p.paint(Cmd::KillFeed{{kill("ab", "cd", reason)}});
    const auto meshes = p.meshes();
    ASSERT_EQ(meshes.size(), 1U) << reason.name();
    EXPECT_EQ(meshes[0].texture.id, id) << reason.name();
  }
}

TEST(KillFeed, LaysARowOutFromTheRightEdgeOfTheMap) {
  const IconMap weapons{{"main_caliber", texture(12)}};
  Painter p;
  p.in.icons.weapon_icons = &weapons;
  p.paint(Cmd::KillFeed{{kill("ab", "cd")}});
  // Names 12 wide: k = 12, g = 22, total = 50; the row ends 4 px before the map's right edge.
  expect_rect(p.rects()[0].rect, {{710, 31}, {768, 51}}, "row background");
  EXPECT_EQ(p.rects()[0].fill, Color32::premultiplied(0, 0, 0, 128));
  expect_point(p.last_text("ab")->pos, {714, 32}, "killer");
  EXPECT_EQ(p.last_text("ab")->color, Color32::opaque(0, 255, 0));
  // Vertices 0 and 3 are opposite corners of the quad. The icon is 18 wide after a gap of 4: 714 +
  // 12 + 4 = 730, and the victim starts at 748 + 4 = 752.
  const auto icon = p.out.vertices(p.meshes()[0]);
  expect_point(icon[0].pos, {730, 29}, "cause icon");
  expect_point(icon[3].pos, {748, 47}, "cause icon");
  expect_point(p.last_text("cd")->pos, {752, 32}, "victim");
}

ChatLine chat(std::string message, std::optional<std::string> ship = std::nullopt, float opacity = 1.0F) {
  ChatLine l;
  l.player_name = "Pat";
  l.message = std::move(message);
  l.ship_name = std::move(ship);
  l.opacity = opacity;
  l.name_colour = {200, 200, 100};
  l.message_colour = {255, 255, 255};
  return l;
}

TEST(ChatOverlay, PanelHeightFollowsTheWrappedRows) {
  // The panel is 192 wide, so 11 px text wraps at 180: 32 characters a row.
  const std::string three_rows(70, 'm');
  struct Case {
    std::vector<ChatLine> lines;
    // A one-row entry is 34 high and another row or the ship line adds 14: three rows give 34 + 28
    // = 62, and the ship name makes it 76.
    float height;  // the entries plus 6
  };
  const std::vector<Case> cases{
      {{chat(three_rows)}, 62 + 6},
      {{chat(three_rows, std::optional<std::string>{"Ship"})}, 76 + 6},
      {{chat(three_rows), chat("hi")}, 62 + 34 + 6},
  };
  Painter p;
  for (const Case& c : cases) {
    p.paint(Cmd::ChatPanel{c.lines});
    const auto panel = p.rects().at(0);
    EXPECT_FLOAT_EQ(panel.rect.height(), c.height);
    // Centred on the middle of the map square.
    EXPECT_FLOAT_EQ(panel.rect.min.y, 384 + 32 - c.height / 2);
    expect_rect({{panel.rect.min.x, 0}, {panel.rect.max.x, 0}}, {{4, 0}, {196, 0}}, "panel columns");
  }
}

TEST(ChatOverlay, InvisibleEntriesKeepTheirPlace) {
  Painter p;
  p.paint(Cmd::ChatPanel{{chat("hello", std::nullopt, 0.0F)}});
  // An entry at opacity 0 still takes its 34 px, so the panel does not shrink as lines fade.
  EXPECT_FLOAT_EQ(p.rects().at(0).rect.height(), 34 + 6);
  for (const TextShape& t : p.texts()) EXPECT_EQ(t.color, Color32::transparent()) << p.text(t);
}

// Ring offsets and alphas: 6 and 4 px in black, then 3, 2 and 1 px in the command's colour.
constexpr std::array<float, 5> kRingOffsets{6, 4, 3, 2, 1};
constexpr std::array<std::uint8_t, 5> kRingAlphas{38, 63, 76, 127, 178};
// Same order as the painter's copies, as the tests index them with ring * 8 + k. Diagonal steps
// are not shortened: at offset 6 the copy moves 6 px on both axes.
constexpr std::array<Point, 8> kDirections{Point{-1, 0},  Point{1, 0},  Point{0, -1}, Point{0, 1},
                                           Point{-1, -1}, Point{1, -1}, Point{-1, 1}, Point{1, 1}};

TEST(BattleResult, GlowsInFiveRingsOfEightCopies) {
  Painter p;
  p.paint(Cmd::BattleResult{std::monostate{}, false, 0, {10, 20, 30}});
  const auto texts = p.texts();
  // Five rings of eight copies and the title itself, painted last so that the glow lies under it.
  ASSERT_EQ(texts.size(), 41U);
  // "VICTORY" at 96 px (W s / 8) is 336 wide and centred on (384, 400).
  const Point title{384 - 168, 400 - 48};
  for (std::size_t ring = 0; ring < 5; ++ring) {
    for (std::size_t k = 0; k < 8; ++k) {
      const TextShape& t = texts[ring * 8 + k];
      EXPECT_EQ(p.text(t), "VICTORY");
      expect_point(t.pos,
                   {title.x + kRingOffsets[ring] * kDirections[k].x, title.y + kRingOffsets[ring] * kDirections[k].y},
                   "glow copy");
      EXPECT_EQ(t.color.a, kRingAlphas[ring]) << ring;
    }
  }
  EXPECT_EQ(texts[0].color, Color32::premultiplied(0, 0, 0, 38));
  EXPECT_EQ(texts[8].color, Color32::premultiplied(0, 0, 0, 63));
  EXPECT_EQ(texts[24].color, Color32::premultiplied(5, 10, 15, 127));
  EXPECT_EQ(texts[40].color, kWhite);
  expect_point(texts[40].pos, title, "title");
  EXPECT_EQ(texts[40].font, (FontId{FontFamily::Game, 96}));
}

TEST(BattleResult, FinishReasonIsAnUpperCaseSubtitle) {
  Painter p;
  p.paint(Cmd::BattleResult{HudLabel::EndReason{std::uint8_t{2}}, true, 1, {200, 0, 0}});
  const auto texts = p.texts();
  ASSERT_EQ(texts.size(), 50U);
  // Title 96 high, subtitle 24, gap 8: the subtitle sits above, starting at 400 - 64.
  EXPECT_EQ(p.text(texts[40]), "DEFEAT");
  // The block is 96 + 8 + 24 = 128 high around 400, so it starts at 336 and the title at 336 + 24
  // + 8 = 368.
  expect_point(texts[40].pos, {384 - 144, 368}, "title");
  const Point sub{384 - 78, 336};  // "BASE CAPTURED", 13 code points of 12 px
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(p.text(texts[41 + k]), "BASE CAPTURED");
    expect_point(texts[41 + k].pos, {sub.x + 2 * kDirections[k].x, sub.y + 2 * kDirections[k].y}, "outline");
    EXPECT_EQ(texts[41 + k].color, Color32::premultiplied(0, 0, 0, 180));
  }
  expect_point(texts[49].pos, sub, "subtitle");
  EXPECT_EQ(texts[49].color, Color32::opaque(200, 200, 200));
  EXPECT_EQ(texts[49].font.size, 24.0F);
}

TEST(CentredTitle, SizeFollowsScaleAndZoomButGlowOffsetsStayInPixels) {
  Painter p;
  p.in.view.scale = 2;
  p.in.view.zoom = 1.5F;
  p.paint(Cmd::PreBattleCountdown{-3});
  const auto texts = p.texts();
  ASSERT_EQ(texts.size(), 50U);
  EXPECT_EQ(p.text(texts[40]), "-3");
  // 96 * 2 * 1.5 = 288, while the glow copies below are still 6 px and 1 px away.
  EXPECT_EQ(texts[40].font.size, 288.0F);
  EXPECT_EQ(texts[0].pos.x, texts[40].pos.x - 6);
  EXPECT_EQ(texts[39].pos.y, texts[40].pos.y + 1);
  EXPECT_EQ(texts[24].color, Color32::premultiplied(127, 100, 25, 127));
  EXPECT_EQ(p.text(texts[49]), "BATTLE STARTS IN");
  EXPECT_LT(texts[49].pos.y, texts[40].pos.y);
}

}  // namespace
}  // namespace qh_collab_ui
