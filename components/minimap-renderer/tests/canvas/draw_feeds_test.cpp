// The kill feed, the chat panel and the event log.

#include <gtest/gtest.h>

#include "../../src/canvas/draw_variants.hpp"
#include "draw_test_support.hpp"
#include "krev_minimap_renderer/canvas/text.hpp"

namespace {

using namespace draw_test;
using dovuzeruro::rpc::DeathReason;

std::int64_t width_at(const FontSet& fonts, float base, std::string_view text) {
  const float s = base * fonts.primary_scale_factor;
  return text_size(s, s, *fonts.primary, text).width;
}

bool has_bright(const RgbImage& image, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  for (std::int64_t j = y; j < y + h; ++j)
    for (std::int64_t i = x; i < x + w; ++i) {
      const auto p = pixel(image, i, j);
      if (p[0] > 180 && p[1] > 180 && p[2] > 180) return true;
    }
  return false;
}

// The first column, scanning left from x, where the row equals the empty frame again.
std::int64_t strip_start(const RgbImage& image, const RgbImage& empty, std::int64_t x, std::int64_t y) {
  while (x > 0 && pixel(image, x - 1, y) != pixel(empty, x - 1, y)) --x;
  return x;
}

KillFeedEntry kill(std::string killer, std::string victim, DeathReason reason = DeathReason::ARTILLERY) {
  KillFeedEntry e;
  e.killer_name = std::move(killer);
  e.victim_name = std::move(victim);
  e.reason = reason;
  e.killer_colour = {76, 232, 170};
  e.victim_colour = {254, 77, 42};
  return e;
}

TEST(KillFeed, CauseIconKeysFollowTheReason) {
  struct Case {
    DeathReason reason;
    std::string_view key;
  };
  const std::vector<Case> cases{
      {DeathReason::ATBA, "atba"},
      {DeathReason::TORPEDO, "torpedo"},
      {DeathReason::TBOMB, "torpedo"},
      {DeathReason::BOMB, "bomb"},
      {DeathReason::BURNING, "burning"},
      {DeathReason::RAM, "ram"},
      {DeathReason::FLOOD, "flood"},
      {DeathReason::DBOMB, "depthbomb"},
      {DeathReason::ADBOMB, "depthbomb"},
      {DeathReason::ROCKET, "rocket"},
      {DeathReason::DETONATE, "detonate"},
      {DeathReason::SKIP_BOMB, "skip"},
      {DeathReason::MISSILE, "missile"},
      {DeathReason::ARTILLERY, "main_caliber"},
      {DeathReason::TERRAIN, "main_caliber"},
      {DeathReason::from_str("LASER"), "main_caliber"},
  };
  for (const auto& c : cases) EXPECT_EQ(death_cause_icon_key(c.reason), c.key) << c.reason.name();
}

TEST(KillFeed, RowsAreRightAlignedAndSizedByTheirParts) {
  CanvasIcons icons;
  icons.death_cause_icons.emplace("burning", solid_icon(18, 18, {255, 128, 0}));
  icons.ship_icons.emplace("Destroyer", solid_icon(10, 10, {200, 200, 200}));
  auto canvas = make_canvas(PanelLayout::MapOnly, std::move(icons));
  const auto empty = render(canvas, {});
  const auto& fonts = canvas.fonts();
  const std::int64_t wk = width_at(fonts, 12, "Killer"), wv = width_at(fonts, 12, "Victim");
  const std::int64_t ws = width_at(fonts, 12, "Ship");
  struct Case {
    KillFeedEntry entry;
    std::int64_t total;
  };
  auto burning = kill("Killer", "Victim", DeathReason::BURNING);
  auto with_icons = burning;
  with_icons.killer_class_icon = "Destroyer";
  with_icons.victim_class_icon = "Destroyer";
  auto unknown_icon = kill("Killer", "Victim");
  unknown_icon.killer_class_icon = "Nothing";  // treated as absent, but the ship name keeps its gap
  unknown_icon.killer_ship_name = "Ship";
  auto ship_names = unknown_icon;
  ship_names.victim_ship_name = "Ship";
  const std::vector<Case> cases{
      {kill("Killer", "Victim"), wk + 8 + wv},     {burning, wk + 26 + wv},
      {with_icons, wk + 22 + 26 + wv + 22},        {unknown_icon, wk + 2 + ws + 8 + wv},
      {ship_names, wk + 2 + ws + 8 + wv + 2 + ws},
  };
  for (const auto& c : cases) {
    const auto image = render(canvas, {DrawCommand::KillFeed{{c.entry}}});
    // Row 50 is inside the strip (rows 31 to 50) and below the texts.
    EXPECT_EQ(strip_start(image, empty, 767, 50), 768 - c.total - 8) << c.total;
    EXPECT_FALSE(box_differs(image, empty, 0, 52, 768, 20));
  }
}

TEST(KillFeed, ShowsTheFirstFiveEntriesOnly) {
  auto canvas = make_canvas();
  const auto empty = render(canvas, {});
  std::vector<KillFeedEntry> entries(7, kill("A", "B"));
  const auto image = render(canvas, {DrawCommand::KillFeed{entries}});
  for (std::int64_t i = 0; i < 7; ++i) {
    const std::int64_t y = 32 + 20 * i;
    EXPECT_EQ(pixel(image, 766, y + 9) != pixel(empty, 766, y + 9), i < 5) << i;
  }
}

ChatLine chat(std::string name, std::string message) {
  ChatLine line;
  line.player_name = std::move(name);
  line.message = std::move(message);
  line.name_colour = {0, 255, 0};
  line.message_colour = {255, 255, 255};
  return line;
}

TEST(ChatPanel, PanelIsCentredOnTheMapWithTheSenderAboveTheMessage) {
  auto canvas = make_canvas(PanelLayout::BothPanels);
  const auto empty = render(canvas, {});
  const auto image = render(canvas, {DrawCommand::ChatPanel{{chat("Bob", "hi")}}});
  const std::int64_t left = 280;
  // Lines 15 apart (the font's 14 and a clear row), H = 42: rows 395 to 436.
  EXPECT_NE(pixel(image, left + 150, 395), pixel(empty, left + 150, 395));
  EXPECT_NE(pixel(image, left + 150, 436), pixel(empty, left + 150, 436));
  EXPECT_EQ(pixel(image, left + 150, 394), pixel(empty, left + 150, 394));
  EXPECT_EQ(pixel(image, left + 150, 437), pixel(empty, left + 150, 437));
  EXPECT_EQ(pixel(image, left + 192, 410), pixel(empty, left + 192, 410));
  EXPECT_TRUE(has_colour(image, left + 6, 402, 40, 14, {0, 255, 0}));
  EXPECT_FALSE(has_colour(image, left + 6, 416, 40, 14, {0, 255, 0}));
  EXPECT_TRUE(has_bright(image, left + 6, 416, 40, 14));
  EXPECT_FALSE(has_bright(image, left + 6, 396, 40, 6));

  EXPECT_FALSE(box_differs(render(canvas, {DrawCommand::ChatPanel{}}), empty, 0, 0, 1328, 800));
  auto faded = chat("Bob", "hi");
  faded.opacity = 0;
  EXPECT_FALSE(box_differs(render(canvas, {DrawCommand::ChatPanel{{faded, faded}}}), empty, 0, 0, 1328, 800));
}

TEST(ChatPanel, ClanTagTakesTheClanColourAndFadedLinesKeepTheirSpace) {
  auto canvas = make_canvas();
  auto line = chat("Bob", "hi");
  line.clan_tag = "ABC";
  line.clan_colour = Rgb{255, 0, 0};
  const auto image = render(canvas, {DrawCommand::ChatPanel{{line}}});
  const std::int64_t clan_width = width_at(canvas.fonts(), 11, "[ABC] ");
  EXPECT_TRUE(has_colour(image, 6, 402, clan_width, 14, {255, 0, 0}));
  EXPECT_FALSE(has_colour(image, 6 + clan_width, 402, 60, 14, {255, 0, 0}));
  EXPECT_TRUE(has_colour(image, 6 + clan_width, 402, 60, 14, {0, 255, 0}));

  // A nearly invisible first line leaves the second where it was.
  auto first = chat("Eve", "one");
  auto second = chat("Bob", "two");
  const auto both = render(canvas, {DrawCommand::ChatPanel{{first, second}}});
  first.opacity = 0.005f;
  const auto hidden = render(canvas, {DrawCommand::ChatPanel{{first, second}}});
  // Two blocks of 30: H = 78, the second sender at 422 - 39 + 36 = 419.
  EXPECT_FALSE(box_differs(both, hidden, 6, 419, 100, 28));
  EXPECT_TRUE(box_differs(both, hidden, 6, 385, 100, 28));
}

TEST(ChatPanel, ShipLineStartsAfterTheIconPlaceWhenAKeyIsGiven) {
  auto canvas = make_canvas();
  auto line = chat("Bob", "hi");
  line.ship_name = "Ship";
  line.name_colour = {255, 255, 0};
  // Block 45, H = 57: sender at 394, ship row at 409.
  auto first_column = [&](const RgbImage& image) {
    for (std::int64_t x = 0; x < 100; ++x)
      for (std::int64_t y = 409; y < 421; ++y)
        if (pixel(image, x, y) == Colour{255, 255, 0}) return x;
    return std::int64_t{-1};
  };
  const auto plain = first_column(render(canvas, {DrawCommand::ChatPanel{{line}}}));
  line.ship_icon = "Missing";
  const auto keyed = first_column(render(canvas, {DrawCommand::ChatPanel{{line}}}));
  ASSERT_GE(plain, 6);
  EXPECT_LT(plain, 12);
  EXPECT_EQ(keyed, plain + 14);
}

// The rows where some pixel of a column (by default the chat panel's) is brighter than the frame without the
// panel, by more than `brighter` (the chat panel's shade only darkens, its bright texts lighten), as runs of
// consecutive rows: one run per line of text whose neighbours leave a clear row.
std::vector<std::pair<std::int64_t, std::int64_t>> inked_runs(const RgbImage& image, const RgbImage& empty,
                                                              std::int64_t left = 0, std::int64_t right = 192,
                                                              int brighter = 0) {
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  for (std::int64_t y = 0; y < static_cast<std::int64_t>(image.height); ++y) {
    bool inked = false;
    for (std::int64_t x = left; x < right && !inked; ++x) {
      const Colour drawn = pixel(image, x, y), before = pixel(empty, x, y);
      for (std::size_t k = 0; k < 3; ++k) inked = inked || drawn[k] > before[k] + brighter;
    }
    if (!inked) continue;
    if (!runs.empty() && runs.back().second == y - 1)
      runs.back().second = y;
    else
      runs.emplace_back(y, y);
  }
  return runs;
}

TEST(ChatPanel, LinesOfABlockFollowTheFontsLineSpacingAndNeverTouch) {
  // Tall capitals with marks above and letters reaching below the baseline, in the primary font and in a
  // fallback that a Hangul name or message takes.
  struct Case {
    const char* what;
    std::string name, ship, message;
    std::optional<std::uint64_t> message_font;
  };
  const std::vector<Case> cases{
      {"latin", "\xc3\x85gjpqy", "\xc3\x89\xc3\x85gjpq",
       "\xc3\x85gjpq \xc3\x89gjpq \xc3\x85gjpq \xc3\x89gjpq \xc3\x85gjpq", std::nullopt},
      {"hangul", "\xed\x95\x9c\xea\xb8\x80gj", "\xed\x95\x9c\xea\xb8\x80\xc3\x85g",
       "\xed\x95\x9c\xea\xb8\x80 \xc3\x85gjpq \xed\x95\x9c\xea\xb8\x80 \xc3\x85gjpq \xed\x95\x9c\xea\xb8\x80 "
       "\xc3\x85gjpq "
       "\xed\x95\x9c\xea\xb8\x80 \xc3\x85gjpq",
       0},
  };
  auto fonts = load_game_fonts(
      canvas_test::build_of({{"gui/fonts/Tessaline.ttf", canvas_test::file_bytes(canvas_test::kDejaVu)},
                             {"gui/fonts/TessalineKO_Bold.ttf", canvas_test::file_bytes(canvas_test::kMicroHei)}}));
  ASSERT_TRUE(fonts);
  FrameCanvas canvas(std::nullopt, std::move(*fonts), PanelLayout::MapOnly, {});
  const auto empty = render(canvas, {});
  for (const auto& c : cases) {
    for (const bool with_ship : {true, false}) {
      auto line = chat(c.name, c.message);
      line.message_font = c.message_font;
      if (with_ship) line.ship_name = c.ship;
      const auto image = render(canvas, {DrawCommand::ChatPanel{{line, line}}});
      // The sender, the ship and a message of two lines.
      const std::size_t lines_per_block = with_ship ? 4 : 3;
      const auto runs = inked_runs(image, empty);
      ASSERT_EQ(runs.size(), 2 * lines_per_block) << c.what << (with_ship ? " with ship" : "");
      // The lines of a block stay close: a clear row or two between them, not a gap.
      for (std::size_t i = 1; i < lines_per_block; ++i) {
        EXPECT_LE(runs[i].first - runs[i - 1].second - 1, 3) << c.what << " line " << i;
      }
    }
  }
}

TEST(EventFeed, AChatRowsSenderAndMessageLinesNeverTouch) {
  auto canvas = make_canvas(PanelLayout::RightPanel);
  const auto empty = render(canvas, {});
  // Marks above and tails below in the sender's name, the ship's name and a message of two lines.
  auto line = chat("\xc3\x85gjpqy",
                   "\xc3\x85gjpq \xc3\x89gjpq \xc3\x85gjpq \xc3\x89gjpq \xc3\x85gjpq "
                   "\xc3\x89gjpq \xc3\x85gjpq \xc3\x89gjpq");
  line.ship_name = "\xc3\x89gjpq";
  const auto image = render(canvas, {DrawCommand::EventFeed{{FeedEntry{line}}, 768, 300, 280, 200}});
  // Bright ink only: the log's own shade differs from the empty frame everywhere in it.
  const auto runs = inked_runs(image, empty, 768, 768 + 280, 40);
  ASSERT_EQ(runs.size(), 3U) << "the sender's line and two message lines, apart";
  for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_LE(runs[i].first - runs[i - 1].second - 1, 3) << i;
}

TEST(EventFeed, ShowsTheNewestRowsThatFit) {
  auto canvas = make_canvas(PanelLayout::RightPanel);
  std::vector<FeedEntry> entries;
  for (std::uint8_t i = 0; i < 6; ++i) {
    auto e = kill("WWW", "V");
    e.killer_colour = {static_cast<std::uint8_t>(100 + 30 * i), 0, 255};
    entries.emplace_back(e);
  }
  const std::int64_t x = 768, y = 500;
  const auto image = render(canvas, {DrawCommand::EventFeed{entries, 768, 500, 280, 100}});
  // 4 x 20 fits in 96, 5 x 20 does not: entries 2 to 5 from y + 4.
  for (std::int64_t i = 0; i < 6; ++i) {
    const Colour colour{static_cast<std::uint8_t>(100 + 30 * i), 0, 255};
    const bool shown = has_colour(image, x, y, 280, 100, colour);
    EXPECT_EQ(shown, i >= 2) << i;
    if (shown) {
      EXPECT_TRUE(has_colour(image, x, y + 4 + 20 * (i - 2), 280, 20, colour)) << i;
    }
  }
}

TEST(EventFeed, ChatRowsGrowWithTheirMessageAndMayNotFitAtAll) {
  auto canvas = make_canvas(PanelLayout::RightPanel);
  const auto& fonts = canvas.fonts();
  const float s = 13 * fonts.primary_scale_factor;
  const std::string message = "a message long enough to need several lines in a narrow panel of the stats side";
  const auto lines = static_cast<std::int64_t>(wrap_text(message, 280 - 16, s, s, *fonts.primary).size());
  ASSERT_GT(lines, 1);
  struct Case {
    std::string message;
    std::int32_t height;
    bool drawn;
  };
  // The font's line spacing and a clear row: 19 from the sender's line to the message, 18 between its lines.
  const std::vector<Case> cases{
      {"", 4 + 2 + 19 + 18, true},  // an empty message still takes one line
      {"", 4 + 2 + 19 + 17, false},
      {message, static_cast<std::int32_t>(4 + 2 + 19 + 18 * lines), true},
      {message, static_cast<std::int32_t>(3 + 2 + 19 + 18 * lines), false},
  };
  for (const auto& c : cases) {
    auto line = chat("Bob", c.message);
    line.name_colour = {255, 0, 255};
    const auto image = render(canvas, {DrawCommand::EventFeed{{FeedEntry{line}}, 768, 300, 280, c.height}});
    EXPECT_EQ(has_colour(image, 768, 300, 280, c.height, {255, 0, 255}), c.drawn) << c.height;
    // The panel and its top line are there in any case.
    EXPECT_NE(pixel(image, 768 + 140, 300 + c.height - 1), pixel(render(canvas, {}), 768 + 140, 300 + c.height - 1));
  }
}

}  // namespace
