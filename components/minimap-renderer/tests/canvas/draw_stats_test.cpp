// The statistics panel and the team rosters.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "../../src/canvas/draw_variants.hpp"
#include "draw_test_support.hpp"
#include "krev_minimap_renderer/canvas/roster_layout.hpp"
#include "krev_minimap_renderer/canvas/shapes.hpp"

namespace {

using namespace draw_test;

Colour words(std::uint32_t w) {
  return {static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>((w >> 8) & 0xFF),
          static_cast<std::uint8_t>((w >> 16) & 0xFF)};
}

TEST(StatsPanel, HealthColourRampsFromRedToGreen) {
  struct Case {
    float f;
    Colour expected;
  };
  for (const auto& c : {Case{1.0f, {85, 175, 110}}, Case{0.75f, {152, 185, 100}}, Case{0.5f, {220, 195, 90}},
                        Case{0.25f, {217, 145, 87}}, Case{0.0f, {215, 95, 85}}, Case{2.0f, {85, 175, 110}},
                        Case{std::numeric_limits<float>::quiet_NaN(), {215, 95, 85}}})
    EXPECT_EQ(words(health_colour(c.f)), c.expected) << c.f;
}

TEST(StatsPanel, BackgroundCoversThePanelColumnFullHeight) {
  auto canvas = make_canvas(PanelLayout::RightPanel);
  const auto empty = render(canvas, {});
  const auto image = render(canvas, {DrawCommand::SidePanelBackground{768, 280}});
  for (const std::int64_t y : {0, 400, 799}) {
    EXPECT_NE(pixel(image, 800, y), pixel(empty, 800, y));
    EXPECT_NE(pixel(image, 1047, y), pixel(empty, 1047, y));
    EXPECT_EQ(pixel(image, 766, y), pixel(empty, 766, y));
  }
  // The separator is brighter than the panel.
  EXPECT_GT(pixel(image, 768, 400)[0], pixel(image, 800, 400)[0]);
}

DrawCommand::ShipCard card(std::int32_t height) {
  DrawCommand::ShipCard c;
  c.x = 768;
  c.y = 100;
  c.width = 280;
  c.height = height;
  return c;
}

constexpr Colour kDark{55, 55, 60};

TEST(StatsPanel, ShipCardFitsTheSilhouetteBelowItsTextLines) {
  auto canvas = make_canvas(PanelLayout::RightPanel);
  // Square silhouette: no text lines, area from y + 3, height - 21 high.
  auto c = card(200);
  c.silhouette = solid_icon(10, 10, {255, 255, 255});
  auto image = render(canvas, {c});
  // 179 x 179, centred in the 264-pixel inner width: from x + 8 + 42.
  EXPECT_EQ(pixel(image, 768 + 50, 103), kDark);
  EXPECT_EQ(pixel(image, 768 + 50 + 178, 103 + 178), kDark);
  EXPECT_NE(pixel(image, 768 + 49, 110), kDark);
  EXPECT_NE(pixel(image, 768 + 60, 102), kDark);
  c.player_name = "Alice";
  c.ship_name = "Ship";
  image = render(canvas, {c});
  // Each line steps by its font's line spacing and two rows (a clear one and the shadow's): 146 x 146 from y + 36.
  EXPECT_EQ(pixel(image, 768 + 67, 136), kDark);
  EXPECT_NE(pixel(image, 768 + 67, 135), kDark);
  EXPECT_NE(pixel(image, 768 + 66, 140), kDark);
  EXPECT_EQ(pixel(image, 768 + 67 + 145, 136 + 145), kDark);
}

// The rows of the card's column where the frame differs from the empty one (a text or its shadow), as runs of
// consecutive rows: one run per line whose neighbours leave a clear row.
std::vector<std::pair<std::int64_t, std::int64_t>> changed_runs(const RgbImage& image, const RgbImage& empty) {
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  for (std::int64_t y = 0; y < static_cast<std::int64_t>(image.height); ++y) {
    bool changed = false;
    for (std::int64_t x = 768; x < 768 + 280 && !changed; ++x) changed = pixel(image, x, y) != pixel(empty, x, y);
    if (!changed) continue;
    if (!runs.empty() && runs.back().second == y - 1)
      runs.back().second = y;
    else
      runs.emplace_back(y, y);
  }
  return runs;
}

TEST(StatsPanel, ShipCardNameAndShipLinesNeverTouch) {
  struct Case {
    std::string clan, player, ship;
  };
  // Brackets and low lines below the baseline over tall capitals; marks above and tails below.
  const Case cases[] = {{"Q_R_V", "Skua", "Gale"}, {"", "\xc3\x85gjpq_y", "\xc3\x89lbe"}};
  auto canvas = make_canvas(PanelLayout::RightPanel);
  const auto empty = render(canvas, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player);
    auto shown = card(110);
    if (!c.clan.empty()) shown.clan_tag = c.clan;
    shown.player_name = c.player;
    shown.ship_name = c.ship;
    const auto image = render(canvas, {shown});
    if (!c.clan.empty()) write_png(image, "ship_card_lines");
    const auto runs = changed_runs(image, empty);
    // The name line, the ship line and the health figures at the bottom, each apart from the next.
    ASSERT_EQ(runs.size(), 3U);
    EXPECT_LE(runs[1].first - runs[0].second - 1, 4) << "the ship's line stays close under the name";
  }
}

TEST(StatsPanel, ShipCardSilhouetteShowsHealthThenRepairThenLoss) {
  auto canvas = make_canvas(PanelLayout::RightPanel);
  auto c = card(81);  // avail 60: a 400 x 100 silhouette is drawn 240 x 60 from x + 20
  c.silhouette = solid_icon(400, 100, {255, 255, 255});
  c.health_ratio = 0.5f;
  c.health = 15000;
  c.max_health = 30000;
  c.regenerable = 10000;
  c.heal_reach = 4000;
  c.heal_state = 1;
  const auto image = render(canvas, {c});
  const std::int64_t left = 768 + 20, row = 103 + 10;
  // Half in the health colour, 2/15 grey, 1/5 half-bright grey, the last sixth dark.
  EXPECT_EQ(pixel(image, left + 5, row), (Colour{220, 195, 90}));
  EXPECT_EQ(pixel(image, left + 119, row), (Colour{220, 195, 90}));
  EXPECT_EQ(pixel(image, left + 125, row), (Colour{140, 140, 140}));
  EXPECT_EQ(pixel(image, left + 150, row), (Colour{140, 140, 140}));
  EXPECT_EQ(pixel(image, left + 160, row), (Colour{70, 70, 70}));
  EXPECT_EQ(pixel(image, left + 198, row), (Colour{70, 70, 70}));
  EXPECT_EQ(pixel(image, left + 205, row), kDark);
  EXPECT_EQ(pixel(image, left + 239, row), kDark);
  EXPECT_NE(pixel(image, left - 1, row), kDark);

  // Figures that are not numbers draw only the dark base.
  c.health = std::numeric_limits<float>::quiet_NaN();
  c.max_health = std::numeric_limits<float>::infinity();
  const auto odd = render(canvas, {c});
  EXPECT_EQ(pixel(odd, left + 5, row), kDark);
  EXPECT_EQ(pixel(odd, left + 125, row), kDark);
  // A box far larger than any frame is not drawn at its size.
  auto huge = card(81);
  huge.width = std::numeric_limits<std::int32_t>::max();
  huge.silhouette = solid_icon(4, 4, {255, 255, 255});
  render(canvas, {huge});
}

TEST(StatsPanel, ShipCardOnAReusedCanvasDrawsWhatAFreshCanvasDraws) {
  // The canvas keeps the fitted silhouettes from frame to frame: a change of health colour, of size or of the
  // picture itself must still show.
  auto base = card(81);
  base.silhouette = solid_icon(400, 100, {255, 255, 255});
  base.max_health = 30000;
  base.health = 15000;
  base.health_ratio = 0.5f;
  auto healthier = base;
  healthier.health = 27000;
  healthier.health_ratio = 0.9f;
  auto taller = base;
  taller.height = 121;
  auto other_picture = base;
  other_picture.silhouette = solid_icon(400, 100, {255, 255, 255}, 128);
  auto reused = make_canvas(PanelLayout::RightPanel);
  int step = 0;
  for (const auto& c : {base, healthier, taller, other_picture, base}) {
    auto fresh = make_canvas(PanelLayout::RightPanel);
    EXPECT_EQ(render(reused, {c}).data, render(fresh, {c}).data) << "card " << step;
    ++step;
  }
}

TEST(StatsPanel, DamageSectionsFollowTheDamageLines) {
  auto canvas = make_canvas(PanelLayout::RightPanel);
  const auto empty = render(canvas, {});
  auto rows_with_text = [&](const DrawCommand::DamagePanel& panel) {
    const auto image = render(canvas, {panel});
    std::vector<std::int64_t> rows;
    for (std::int64_t k = 0; k < 8; ++k)
      if (box_differs(image, empty, 768 + 8, 126 + 18 * k, 40, 14)) rows.push_back(k);
    return rows;
  };
  DrawCommand::DamagePanel panel{{{"AP", 1200}, {"HE", 300}}, {}, {{"TORP", 5000}}, 800, 9000, 768, 100, 280};
  // Two damage lines, "SPOT" on row 2 (y + 62), "POT" on row 3 (y + 80) and its line on row 4.
  EXPECT_EQ(rows_with_text(panel), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
  panel.damage.push_back({"FIRE", 10});
  EXPECT_EQ(rows_with_text(panel), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
  // Amounts are right-aligned at x + width - 8 in their damage type's colour.
  const auto image = render(canvas, {panel});
  EXPECT_TRUE(has_colour(image, 768 + 200, 126, 72, 14, words(damage_type_color("AP"))));
  EXPECT_FALSE(box_differs(image, empty, 768 + 272, 100, 8, 200));
}

TEST(StatsPanel, RibbonsFillRowsOfThreeCells) {
  CanvasIcons icons;
  for (std::uint8_t i = 0; i < 7; ++i)
    icons.ribbon_icons.emplace("r" + std::to_string(i),
                               solid_icon(36, 18, {static_cast<std::uint8_t>(30 * i), 250, 0}));
  icons.subribbon_icons.emplace("subs", solid_icon(36, 18, {0, 0, 250}));
  auto canvas = make_canvas(PanelLayout::RightPanel, std::move(icons));
  DrawCommand::RibbonPanel panel{{}, 768, 300, 280};
  for (std::uint8_t i = 0; i < 7; ++i) panel.ribbons.push_back({"Name", "r" + std::to_string(i), 1, false, 0});
  panel.ribbons.push_back({"Sub", "s", 2, true, 0});
  const auto image = render(canvas, {panel});
  for (std::int64_t i = 0; i < 7; ++i) {
    const std::int64_t x = 768 + 8 + 76 * (i % 3), y = 300 + 24 * (i / 3);
    EXPECT_EQ(pixel(image, x, y), (Colour{static_cast<std::uint8_t>(30 * i), 250, 0})) << i;
    EXPECT_EQ(pixel(image, x + 35, y + 17), (Colour{static_cast<std::uint8_t>(30 * i), 250, 0})) << i;
  }
  EXPECT_EQ(pixel(image, 768 + 8 + 76, 300 + 48), (Colour{0, 0, 250}));
}

// A ribbon without an icon shows its name, then a blank, then its count: "Torp Hit x2", not "Torp Hitx2".
TEST(StatsPanel, ARibbonNamedInTextKeepsABlankBeforeItsCount) {
  auto canvas = make_canvas(PanelLayout::RightPanel);
  const auto empty = render(canvas, {});
  const auto image = render(canvas, {DrawCommand::RibbonPanel{{{"Torpedo", "none", 2, false, 0}}, 768, 300, 280}});
  // The widest run of columns without ink between the first and the last inked column of the cell.
  std::int64_t first = -1, last = -1, widest_gap = 0, gap = 0;
  for (std::int64_t x = 768 + 8; x < 768 + 8 + 76; ++x) {
    if (!box_differs(image, empty, x, 300, 1, 20)) {
      ++gap;
      continue;
    }
    if (first < 0) first = x;
    if (last >= 0) widest_gap = std::max(widest_gap, gap);
    last = x;
    gap = 0;
  }
  ASSERT_GE(first, 0) << "nothing drawn";
  // The name has no blank of its own: the widest gap is the one before the count, a blank wide.
  EXPECT_GE(widest_gap, 5) << "columns " << first << " to " << last;
}

RosterRow roster_row(std::string name) {
  RosterRow row;
  row.player_name = std::move(name);
  row.ship_name = "Ship";
  row.health = 15000;
  row.max_health = 30000;
  return row;
}

TEST(TeamRoster, ConsumableSlotTexts) {
  struct Case {
    bool dead;
    RosterConsumable slot;
    std::string expected;
  };
  RosterConsumable used_up;
  used_up.charges = 3;
  used_up.used = 3;
  RosterConsumable running = used_up;
  running.used = 1;
  running.active = true;
  running.active_seconds = 7.6f;
  RosterConsumable unlimited;
  RosterConsumable overdrawn = used_up;
  overdrawn.used = 5;
  const std::vector<Case> cases{
      {false, used_up, "0/3"}, {false, running, "8s"},    {true, running, "2/3"},
      {false, unlimited, ""},  {false, overdrawn, "0/3"},
  };
  for (const auto& c : cases) EXPECT_EQ(consumable_slot_text(c.dead, c.slot), c.expected);
}

TEST(TeamRoster, RowsStopAtThePanelsBottom) {
  auto canvas = make_canvas(PanelLayout::BothPanels);
  const auto empty = render(canvas, {});
  DrawCommand::TeamRoster roster{{}, 0, 32, 280, 768, false};
  for (int i = 0; i < 12; ++i) roster.rows.push_back(roster_row("WWWW"));
  const auto image = render(canvas, {roster});
  const Colour team{80, 200, 120};
  // Row 10 starts at 32 + 18 + 640 = 690; row 11 at 754 would end past 800.
  EXPECT_TRUE(has_colour(image, 4, 690, 100, 15, team));
  EXPECT_FALSE(has_colour(image, 4, 754, 100, 15, team));

  DrawCommand::TeamRoster none{{}, 0, 32, 280, 768, true};
  const auto bare = render(canvas, {none});
  // The dark header band has no fill, and the header figures read 0 / 0 at its right.
  EXPECT_EQ(pixel(bare, 2, 32 + 7)[0], pixel(bare, 3, 32 + 7)[0]);
  EXPECT_FALSE(has_colour(bare, 0, 32, 280, 14, {220, 90, 90}));
  EXPECT_TRUE(box_differs(bare, empty, 220, 32, 56, 14));
}

TEST(TeamRoster, RowBoxesFollowTheDrawnRowsAndSlots) {
  DrawCommand::TeamRoster roster{{}, 1048, 32, 280, 768, true};
  for (int i = 0; i < 12; ++i) roster.rows.push_back(roster_row("WWWW"));
  roster.rows[1].consumables.resize(3);
  const auto boxes = roster_row_boxes(roster, 1.0f);
  // Eleven rows fit: the twelfth would end past the panel's bottom.
  ASSERT_EQ(boxes.size(), 11U);
  EXPECT_EQ(boxes[1].box, (PixelBox{1052, 32 + 18 + 64, 272, 60}));
  ASSERT_EQ(boxes[1].consumables.size(), 3U);
  // Slots sit 130 pixels left of the inner right edge, 22 apart, one pixel above the health bar.
  EXPECT_EQ(boxes[1].consumables[2], (PixelBox{1052 + 272 - 130 + 44, 114 + 15 + 13 + 6 - 1, 20, 20}));
  EXPECT_EQ(roster_row_boxes(roster, 2.0f)[0].consumables.size(), roster.rows[0].consumables.size());
  EXPECT_EQ(roster_row_boxes(roster, 2.0f)[1].consumables[0].y, 114 + 30 + 26 + 6 - 1);
}

TEST(TeamRoster, HealthBarShowsHealthAndRepairSegments) {
  auto canvas = make_canvas(PanelLayout::BothPanels);
  const float fs = canvas.fonts().primary_scale_factor;
  auto row = roster_row("Alice");
  row.regenerable = 10000;
  row.heal_reach = 4000;
  row.heal_state = 1;
  DrawCommand::TeamRoster roster{{row}, 0, 32, 280, 768, false};
  const auto image = render(canvas, {roster});
  const float by = 32.0f + 18.0f + 15.0f * fs + 13.0f * fs + 6.0f;
  const auto y = static_cast<std::int64_t>(std::ceil(by));
  // x' = 4, bar 136 wide: 68 pixels of health, 18.13 of grey 140, 27.2 of grey 70, then the bar's grey 40.
  EXPECT_EQ(pixel(image, 4, y), (Colour{220, 195, 90}));
  EXPECT_EQ(pixel(image, 4 + 67, y), (Colour{220, 195, 90}));
  const auto heal = pixel(image, 4 + 75, y), rest = pixel(image, 4 + 100, y), bar = pixel(image, 4 + 130, y);
  EXPECT_GT(heal[0], rest[0]);
  EXPECT_GT(rest[0], bar[0]);
  EXPECT_EQ(heal[0], heal[2]);
  EXPECT_EQ(rest[0], rest[2]);

  // A sunk row: no health or repair, no team-coloured or highlighted name.
  row.dead = true;
  row.highlighted = true;
  roster.rows = {row};
  const auto sunk = render(canvas, {roster});
  EXPECT_EQ(pixel(sunk, 4, y), pixel(sunk, 4 + 130, y));
  EXPECT_FALSE(has_colour(sunk, 4, 50, 150, 15, {80, 200, 120}));
  EXPECT_FALSE(has_colour(sunk, 4, 50, 150, 15, {255, 220, 80}));
}

TEST(TeamRoster, ConsumableCellsFadeWhenDepletedAndShowAGreySquareWithoutAnIcon) {
  CanvasIcons icons;
  icons.consumable_icons.emplace("repair", solid_icon(20, 20, {255, 0, 0}));
  auto canvas = make_canvas(PanelLayout::BothPanels, std::move(icons));
  const float fs = canvas.fonts().primary_scale_factor;
  auto row = roster_row("Alice");
  RosterConsumable ready{"repair", "Repair", std::nullopt, 3, false, 0, 1, 10, 60, 1};
  RosterConsumable used_up = ready;
  used_up.used = 3;
  RosterConsumable unknown = ready;
  unknown.icon_key = "missing";
  row.consumables = {ready, used_up, unknown};
  DrawCommand::TeamRoster roster{{row}, 0, 32, 280, 768, false};
  const auto image = render(canvas, {roster});
  const auto cy = static_cast<std::int64_t>(std::ceil(32.0f + 18.0f + 15.0f * fs + 13.0f * fs + 6.0f - 1.0f));
  const std::int64_t cx = 4 + 272 - 130;
  const auto fresh = pixel(image, cx + 3, cy + 3), faded = pixel(image, cx + 22 + 3, cy + 3);
  EXPECT_GT(fresh[0], faded[0]);
  EXPECT_GT(fresh[0], 200);
  roster.rows[0].consumables.pop_back();
  const auto without = render(canvas, {roster});
  const auto square = pixel(image, cx + 44 + 3, cy + 3);
  EXPECT_NE(square, pixel(without, cx + 44 + 3, cy + 3));
  EXPECT_GT(square[0], pixel(without, cx + 44 + 3, cy + 3)[0]);
}

}  // namespace
