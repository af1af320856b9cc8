/*
 * Checks the shapes painted for tracers and map drawings and for the side panels: ribbons, event
 * log, team roster, ship card and damage list, ending with commands full of extreme values. Small
 * builders fill in the fields a test needs, and a test paints through one Painter, changing its
 * view or icon maps between paints and reading the latest output. Icon maps are handed over as
 * pointers, and an unset map or a missing key leads to a fallback that several tests compare with
 * the icon case. Expected positions count half the font size for a character of text.
 */
#include "paint_fixture.hpp"
#include "qh_test_run/output.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace qh_collab_ui {
namespace {

using Cmd = DrawCommand;
using dovuzeruro::rpc::DeathReason;
using krev_minimap_renderer::ChatLine;
using krev_minimap_renderer::FeedEntry;
using krev_minimap_renderer::HudLabel;
using krev_minimap_renderer::KillFeedEntry;
using krev_minimap_renderer::RibbonCount;
using krev_minimap_renderer::RosterConsumable;
using krev_minimap_renderer::RosterRow;
using paint_test::expect_point;
using paint_test::expect_rect;
using paint_test::Painter;
using paint_test::texture;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ShotTracer, IsAnOpaqueLineOfTheScaleWidth) {
  Painter p;
  p.in.view.scale = 1.5F;
  p.in.view.zoom = 2;
  p.paint(Cmd::ShellTracer{{10, 20}, {30, 40}, {9, 8, 7}});
  const auto segments = p.all<SegmentShape>();
  ASSERT_EQ(segments.size(), 1U);
  // A map point is multiplied by the zoom, moved down 32 for the band, then multiplied by the
  // scale: x is 1.5 * 2 * 10 = 30. The line width follows the scale but not the zoom.
  expect_point(segments[0].a, {30, 1.5F * (40 + 32)}, "from");
  expect_point(segments[0].b, {90, 1.5F * (80 + 32)}, "to");
  EXPECT_EQ(segments[0].width, 1.5F);
  EXPECT_EQ(segments[0].color, Color32::opaque(9, 8, 7));
}

TEST(MapShape, OutlinesOnlyWithAWidthAndAVisibleColour) {
  using Kind = krev_minimap_renderer::ShapeKind;
  const krev_minimap_renderer::Rgba red{{255, 0, 0}, 128};
  const krev_minimap_renderer::Rgba clear{{255, 0, 0}, 0};
  const Color32 k = Color32::from_rgba_unmultiplied(255, 0, 0, 128);
  // A concave outline from a peer: the painter keeps it one path.
  const std::vector<krev_minimap_renderer::Point> arrow{{0, 0}, {10, 5}, {0, 10}, {3, 5}, {0, 0}};
  struct Case {
    Kind shape;
    krev_minimap_renderer::Rgba colour;
    // Multiplied by the zoom, so zoom 2 turns 1.5 into a stroke of 3.
    float width;
    bool closed;
    Color32 fill;
    // Zero, together with a transparent stroke, when the shape is filled, when the width is not
    // positive or when the colour has alpha 0.
    float stroke_width;
    Color32 stroke;
  };
  const std::vector<Case> cases{
      {{Kind::Polygon{arrow, true}}, red, 1.5F, true, k, 0, Color32::transparent()},
      {{Kind::Polygon{arrow, true}}, red, 0.0F, true, k, 0, Color32::transparent()},
      {{Kind::Polygon{arrow, false}}, red, 1.5F, true, Color32::transparent(), 3, k},
      {{Kind::Polygon{arrow, false}}, red, 0.0F, true, Color32::transparent(), 0, Color32::transparent()},
      {{Kind::Polygon{arrow, false}}, clear, 1.5F, true, Color32::transparent(), 0, Color32::transparent()},
      {{Kind::Polyline{arrow}}, red, 1.5F, false, Color32::transparent(), 3, k},
      {{Kind::Polyline{arrow}}, red, -1.0F, false, Color32::transparent(), 0, Color32::transparent()},
  };
  Painter p;
  p.in.view.zoom = 2;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    p.paint(Cmd::Shape{c.shape, c.colour, c.width});
    const auto paths = p.all<PathShape>();
    ASSERT_EQ(paths.size(), 1U) << i;
    // A shape with neither fill nor stroke still adds its one path, so the list is never empty
    // here.
    EXPECT_EQ(p.out.size(), 1U) << i;
    EXPECT_EQ(paths[0].closed, c.closed) << i;
    EXPECT_EQ(paths[0].fill, c.fill) << i;
    EXPECT_EQ(paths[0].stroke_width, c.stroke_width) << i;
    EXPECT_EQ(paths[0].stroke, c.stroke) << i;
    const auto points = p.out.path_points(paths[0]);
    // The repeated closing point is kept, so the path has the five points of the command.
    ASSERT_EQ(points.size(), arrow.size()) << i;
    expect_point(points[1], {20, 10 + 32}, "mapped point");
  }
}

TEST(MapShape, CirclesFillOrAlwaysCarryTheirStroke) {
  using Kind = krev_minimap_renderer::ShapeKind;
  const krev_minimap_renderer::Rgba blue{{0, 0, 255}, 255};
  Painter p;
  p.in.view.zoom = 2;
  // A circle differs from a polygon outline: at width 0 it keeps its stroke colour beside a stroke
  // width of 0. The centre maps to (10 * 2, 10 * 2 + 32) and the radius to 5 * 2.
  p.paint(Cmd::Shape{{Kind::Circle{{10, 10}, 5, false}}, blue, 0.0F});
  auto circles = p.all<CircleShape>();
  ASSERT_EQ(circles.size(), 1U);
  EXPECT_EQ(circles[0], (CircleShape{{20, 52}, 10, Color32::transparent(), 0, Color32::opaque(0, 0, 255)}));
  p.paint(Cmd::Shape{{Kind::Circle{{10, 10}, 5, true}}, blue, 2.0F});
  circles = p.all<CircleShape>();
  ASSERT_EQ(circles.size(), 1U);
  EXPECT_EQ(circles[0], (CircleShape{{20, 52}, 10, Color32::opaque(0, 0, 255), 0, Color32::transparent()}));
}

// The default key "none" is in no icon map of these tests, so such a ribbon shows its name instead
// of an icon.
RibbonCount ribbon(std::string name, std::string key = "none", std::uint64_t count = 5, bool sub = false) {
  return RibbonCount{std::move(name), std::move(key), count, sub, 0};
}

TEST(RibbonPanel, NameWithoutIconIsCutToEightCharacters) {
  struct Case {
    // Where a hex escape would be followed by a letter such as b, the cases split the literal,
    // because the escape would take that letter as another digit.
    std::string name;
    // Cut by characters, not bytes: a two-byte letter plus seven others makes eight. A sequence
    // broken off after two bytes counts once, so "1234567" keeps both bytes as its eighth
    // character, and after "12345678" they are dropped.
    std::string shown;
  };
  // An ill-formed byte counts as one character and nothing past the end is read.
  const std::vector<Case> cases{
      {"Destroyed ships", "Destroye"},
      {"Abc", "Abc"},
      {"\xC3\x9C"
       "berwasserschiff",
       "\xC3\x9C"
       "berwass"},
      {"\xFF\xFE"
       "abcdefgh",
       "\xFF\xFE"
       "abcdef"},
      {"ab\xE2", "ab\xE2"},
      {"\xF0\x9F\x98", "\xF0\x9F\x98"},
      {"1234567\xE2\x82", "1234567\xE2\x82"},
      {"12345678\xE2\x82", "12345678"},
      {"", ""},
  };
  Painter p;
  for (const Case& c : cases) {
    p.paint(Cmd::RibbonPanel{{ribbon(c.name)}, 0, 0, 280});
    const auto texts = p.texts();
    ASSERT_EQ(texts.size(), 2U);
    EXPECT_EQ(p.text(texts[0]), c.shown);
    EXPECT_EQ(texts[0].color, Color32::opaque(180, 180, 180));
    EXPECT_EQ(p.text(texts[1]), "x5");
    EXPECT_EQ(texts[1].color, kWhite);
  }
  p.paint(Cmd::RibbonPanel{{ribbon("Destroyed ships")}, 0, 0, 280});
  expect_point(p.texts()[0].pos, {8, 2}, "name");
  expect_point(p.texts()[1].pos, {66, 2}, "count");  // after "Destroye", 56 wide, and 2
}

TEST(RibbonPanel, WrapsOnlyCellsThatAreNotFirstInTheirRow) {
  struct Case {
    std::int32_t width;
    // Cells step by 76 whatever their name and rows by 24. At width 280 the fourth cell would run
    // from 236 past the edge, so it starts a row at 26; at 50 or 0 no cell fits, and without the
    // first-cell exception the panel would begin with an empty row.
    std::vector<Point> names;
  };
  const std::vector<Case> cases{
      {280, {{8, 2}, {84, 2}, {160, 2}, {8, 26}}},
      {50, {{8, 2}, {8, 26}, {8, 50}, {8, 74}}},
      {0, {{8, 2}, {8, 26}, {8, 50}, {8, 74}}},
  };
  Painter p;
  for (const Case& c : cases) {
    p.paint(Cmd::RibbonPanel{{ribbon("a"), ribbon("b"), ribbon("c"), ribbon("d")}, 0, 0, c.width});
    const auto texts = p.texts();
    ASSERT_EQ(texts.size(), 8U);
    for (std::size_t i = 0; i < 4; ++i) expect_point(texts[2 * i].pos, c.names[i], "cell");
  }
}

TEST(RibbonPanel, PrefersTheIconOfItsKindAndFallsBackToTheOther) {
  const IconMap ribbons{{"r", texture(1, 36, 18)}, {"flat", texture(4, 10, 0)}};
  // Sub-ribbon icons are stored under "sub" plus the ribbon's key, so key "r" is looked up as
  // "subr" here.
  const IconMap subs{{"subr", texture(2)}, {"subq", texture(3)}};
  struct Case {
    std::string key;
    bool sub;
    std::uint64_t id;
    // The icon is 18 high and keeps its aspect: 36 by 18 stays 36 wide. A texture of height 0 has
    // no usable aspect and is drawn as an 18 px square.
    float quad_width;
  };
  // With both maps holding the ribbon, the sub flag decides; "q" has just a sub icon and "flat"
  // just a plain one, so each ends up with the other kind.
  const std::array<Case, 4> cases{
      {{"r", false, 1, 36}, {"r", true, 2, 18}, {"q", false, 3, 18}, {"flat", true, 4, 18}}};
  Painter p;
  p.in.icons.ribbon_icons = &ribbons;
  p.in.icons.sub_ribbon_icons = &subs;
  for (const Case& c : cases) {
    p.paint(Cmd::RibbonPanel{{ribbon("Name", c.key, 12, c.sub)}, 0, 0, 280});
    const auto meshes = p.meshes();
    ASSERT_EQ(meshes.size(), 1U) << c.key;
    EXPECT_EQ(meshes[0].texture.id, c.id) << c.key;
    const auto v = p.out.vertices(meshes[0]);
    expect_rect({v[0].pos, v[3].pos}, {{8, 0}, {8 + c.quad_width, 18}}, "icon");
    EXPECT_EQ(p.text_strings(), std::vector<std::string>{"x12"});
    expect_point(p.texts()[0].pos, {8 + c.quad_width + 2, 2}, "count");
  }
}

KillFeedEntry kill(std::string killer, std::string victim) {
  KillFeedEntry e;
  e.killer_name = std::move(killer);
  e.victim_name = std::move(victim);
  // A cause with no icon of its own, which falls back to main_caliber where that icon is present.
  e.reason = DeathReason::other("UNHEARD_OF");
  e.killer_colour = {0, 255, 0};
  e.victim_colour = {255, 0, 0};
  return e;
}

ChatLine chat(std::string clan, std::string message, std::optional<std::string> ship_icon = std::nullopt,
              std::optional<std::string> ship_name = std::nullopt) {
  ChatLine l;
  l.clan_tag = std::move(clan);
  l.player_name = "Pat";
  l.message = std::move(message);
  l.ship_icon = std::move(ship_icon);
  l.ship_name = std::move(ship_name);
  l.name_colour = {200, 200, 100};
  l.message_colour = {255, 255, 255};
  return l;
}

TEST(EventLog, ShowsTheNewestEntriesThatFit) {
  struct Case {
    std::vector<FeedEntry> entries;
    std::int32_t height;
    // Entries are dropped from the old end: a height of 64 leaves 60, three kill lines, so k0 goes
    // when k3 is added. A chat line of 37 does not fit into 30 - 4 = 26 and is left out whole.
    std::vector<std::string> killers;  // shown, in order
  };
  // Kill lines are 20 high, a one-row chat line 37; the log keeps 4 for its top margin.
  const std::vector<Case> cases{
      {{kill("k0", "v"), kill("k1", "v"), kill("k2", "v")}, 64, {"k0", "k1", "k2"}},
      {{kill("k0", "v"), kill("k1", "v"), kill("k2", "v"), kill("k3", "v")}, 64, {"k1", "k2", "k3"}},
      {{chat("", "hi")}, 30, {}},
  };
  Painter p;
  for (const Case& c : cases) {
    p.paint(Cmd::EventFeed{c.entries, 0, 0, 280, c.height});
    std::vector<std::string> killers;
    for (const std::string& t : p.text_strings())
      if (t.starts_with("k")) killers.push_back(t);
    EXPECT_EQ(killers, c.killers) << c.height;
    if (c.killers.empty()) {
      EXPECT_EQ(p.out.size(), 2U) << "background and rule only";
    }
  }
  p.paint(Cmd::EventFeed{cases[1].entries, 0, 0, 280, 64});
  // The kept entries start at the top margin, oldest first; k3 lies two lines of 20 below k1.
  expect_point(p.last_text("k1")->pos, {29, 4}, "oldest shown entry");
  expect_point(p.last_text("k3")->pos, {29, 44}, "newest entry");
}

TEST(EventLog, KillLineLeavesNoGapForAMissingCauseIcon) {
  const IconMap ships{{"Destroyer", texture(5)}};
  const IconMap weapons{{"main_caliber", texture(6)}};
  KillFeedEntry e = kill("ab", "cd");
  e.killer_class_icon = "Destroyer";
  // " | " (21) from 8, "ab" (14) and 2, the 16 px ship icon and 2: the victim follows at 63.
  struct Case {
    const IconMap* weapons;
    float victim_x;
  };
  const std::array<Case, 2> cases{{{nullptr, 63}, {&weapons, 81}}};
  Painter p;
  p.in.icons.ship_icons = &ships;
  for (const Case& c : cases) {
    p.in.icons.weapon_icons = c.weapons;
    p.paint(Cmd::EventFeed{{e}, 0, 0, 280, 100});
    expect_point(p.last_text("cd")->pos, {c.victim_x, 4}, "victim");
    const auto ship = p.mesh_on(5);
    ASSERT_TRUE(ship);
    expect_rect(p.bounds(*ship), {{45, 3}, {61, 19}}, "killer ship icon");
    EXPECT_EQ(p.mesh_on(6).has_value(), c.weapons != nullptr);
  }
}

TEST(EventLog, ChatLineStartsWithItsClanOrName) {
  const IconMap ships{{"Cruiser", texture(5)}};
  struct Case {
    ChatLine line;
    std::vector<std::string> texts;
    // 8 + 21 for "Pat" + 2 = 31; a ship icon adds 16 + 2, giving 49; "[AB] " is five characters,
    // 35 px, giving 66.
    float ship_name_x;
  };
  // "Pat" is 21 wide at 14 px; an icon key with no icon leaves no room for one.
  const std::vector<Case> cases{
      {chat("", "go", std::optional<std::string>{"Unknown"}, std::optional<std::string>{"Ship"}),
       {"Pat", "Ship", "go"},
       31},
      {chat("", "go", std::optional<std::string>{"Cruiser"}, std::optional<std::string>{"Ship"}),
       {"Pat", "Ship", "go"},
       49},
      {chat("AB", "go", std::nullopt, std::optional<std::string>{"Ship"}), {"[AB] ", "Pat", "Ship", "go"}, 66},
  };
  Painter p;
  p.in.icons.ship_icons = &ships;
  for (const Case& c : cases) {
    p.paint(Cmd::EventFeed{{c.line}, 0, 0, 280, 100});
    EXPECT_EQ(p.text_strings(), c.texts);
    expect_point(p.texts()[0].pos, {8, 4}, "line start");
    expect_point(p.last_text("Ship")->pos, {c.ship_name_x, 4}, "ship name");
    const auto message = p.last_text("go");
    expect_point(message->pos, {8, 22}, "message");
    EXPECT_EQ(message->wrap_width, 264.0F);
    EXPECT_EQ(message->font.size, 13.0F);
  }
}

// Half health by default. slot_badge relies on the 1,000 / 2,000 this gives in the header.
RosterRow roster_row(std::string name, float health = 1000, float max_health = 2000) {
  RosterRow r;
  r.player_name = std::move(name);
  r.ship_name = "Ship";
  r.health = health;
  r.max_health = max_health;
  r.entity_id = 7;
  return r;
}

Cmd::TeamRoster roster(std::vector<RosterRow> rows, std::int32_t height = 400) {
  return Cmd::TeamRoster{std::move(rows), 0, 0, 280, height, false};
}

// Row 0 has its top at 18, its bar at 52 (136 wide from 4), its slots at 51 from 146.
constexpr float kRowTop = 18;
constexpr float kBarTop = 52;

TEST(TeamRoster, ShowsTheRowsThatFitButSumsTheWholeTeam) {
  Painter p;
  // The header takes 18 and a row 64, so two rows end at 146 and a third would need 210 of the
  // 150. The header still counts 3 * 1,000 of 3 * 2,000.
  p.paint(roster({roster_row("p0"), roster_row("p1"), roster_row("p2")}, 150));
  EXPECT_EQ(p.count_text("p0"), 1U);
  EXPECT_EQ(p.count_text("p1"), 1U);
  EXPECT_EQ(p.count_text("p2"), 0U);
  const auto header = p.last_text("3,000 / 6,000");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->color, kWhite);
  expect_point(header->pos, {280 - 65 - 4, 2}, "header text");
  // The team health share: half of the header.
  bool share = false;
  for (const RectShape& r : p.rects())
    share = share || (r.fill == Color32::opaque(80, 200, 120) && r.rect == ScreenRect{{0, 0}, {140, 14}});
  EXPECT_TRUE(share);
}

// Halves move away from zero, NaN counts as 0, and values beyond the 64-bit signed range stop at
// its ends, as converting them to an integer directly would be undefined.
TEST(TeamRoster, RoundsDamageHalfAwayAndSaturates) {
  const std::vector<std::pair<float, std::string>> cases{
      {2.5F, "3"},
      {-2.5F, "-3"},
      {0.49F, "0"},
      {1234.4F, "1,234"},
      {16777215.0F, "16,777,215"},
      {kNaN, "0"},
      {kInf, "9,223,372,036,854,775,807"},
      {1e30F, "9,223,372,036,854,775,807"},
      {-kInf, "-9,223,372,036,854,775,808"},
  };
  Painter p;
  for (const auto& [damage, text] : cases) {
    RosterRow r = roster_row("p0");
    r.damage = damage;
    p.paint(roster({r}));
    std::vector<TextShape> big;
    for (const TextShape& t : p.texts())
      if (t.font.size == 15.0F) big.push_back(t);
    ASSERT_EQ(big.size(), 2U) << text;  // the name line and the damage, no frags
    EXPECT_EQ(p.text(big[1]), text);
    // Without frags the damage ends at the right inset.
    EXPECT_FLOAT_EQ(big[1].pos.x + 7.5F * static_cast<float>(text.size()), 276) << text;
  }
}

TEST(TeamRoster, FragsSitRightOfTheDamage) {
  const IconMap weapons{{"frags", texture(8)}};
  RosterRow r = roster_row("p0");
  r.damage = 1234;
  r.frags = 3;
  struct Case {
    const IconMap* weapons;
    float damage_x;
  };
  // "1,234" is 37.5 wide and "3" 7.5; the icon takes 15 and gaps of 4.
  const std::array<Case, 2> cases{{{nullptr, 223}, {&weapons, 204}}};
  Painter p;
  for (const Case& c : cases) {
    p.in.icons.weapon_icons = c.weapons;
    p.paint(roster({r}));
    // The frags end at 276, so "3" starts at 268.5. Without an icon the damage ends 8 before it,
    // at 260.5; the icon and one more gap move it 19 left, from 223 to 204.
    expect_point(p.last_text("1,234")->pos, {c.damage_x, kRowTop}, "damage");
    expect_point(p.last_text("3")->pos, {268.5F, kRowTop}, "frags");
    EXPECT_EQ(p.mesh_on(8).has_value(), c.weapons != nullptr);
  }
}

TEST(TeamRoster, HealthBarFillAndExtraSegments) {
  struct Case {
    bool dead;
    // 0 draws no extra segments; 1 draws them in greys and 2 in lighter tones.
    std::uint8_t style;
    // The regenerable 300 already contains the reachable 100: the first extra part is 13.6 wide
    // (72 to 85.6) and the second covers the other 200, 27.2 wide, up to 112.8. A dead ship has
    // the background alone and faded text.
    std::vector<std::pair<ScreenRect, Color32>> bar;  // after the bar's background
    Color32 health_text;
  };
  const Color32 background = Color32::from_rgba_unmultiplied(40, 40, 40, 220);
  // Half health (68 of 136 filled), 100 reachable heal and 300 regenerable of 1000.
  const std::vector<Case> cases{
      {false, 0, {{{{4, kBarTop}, {72, kBarTop + 18}}, Color32::opaque(220, 195, 90)}}, kWhite},
      {false,
       1,
       {{{{4, kBarTop}, {72, kBarTop + 18}}, Color32::opaque(220, 195, 90)},
        {{{72, kBarTop}, {85.6F, kBarTop + 18}}, Color32::from_rgba_unmultiplied(140, 140, 140, 217)},
        {{{85.6F, kBarTop}, {112.8F, kBarTop + 18}}, Color32::from_rgba_unmultiplied(70, 70, 70, 217)}},
       kWhite},
      {false,
       2,
       {{{{4, kBarTop}, {72, kBarTop + 18}}, Color32::opaque(220, 195, 90)},
        {{{72, kBarTop}, {85.6F, kBarTop + 18}}, Color32::from_rgba_unmultiplied(255, 255, 255, 217)},
        {{{85.6F, kBarTop}, {112.8F, kBarTop + 18}}, Color32::from_rgba_unmultiplied(127, 127, 127, 217)}},
       kWhite},
      {true, 1, {}, Color32::from_rgba_unmultiplied(200, 200, 200, 200)},
  };
  Painter p;
  for (const Case& c : cases) {
    RosterRow r = roster_row("p0", 500, 1000);
    r.regenerable = 300;
    r.heal_reach = 100;
    r.heal_state = c.style;
    r.dead = c.dead;
    p.paint(roster({r}));
    const auto rects = p.rects();
    // The bar has no fixed index, so the search starts from its background colour.
    std::size_t at = 0;
    while (at < rects.size() && rects[at].fill != background) ++at;
    ASSERT_LT(at, rects.size());
    expect_rect(rects[at].rect, {{4, kBarTop}, {140, kBarTop + 18}}, "bar background");
    std::size_t seen = 0;
    // The parts of the bar follow its background directly and share its top at 52; a rect with
    // another top ends the walk.
    for (std::size_t i = at + 1; i < rects.size() && rects[i].rect.min.y == kBarTop; ++i, ++seen) {
      ASSERT_LT(seen, c.bar.size());
      expect_rect(rects[i].rect, c.bar[seen].first, "bar part");
      EXPECT_EQ(rects[i].fill, c.bar[seen].second) << seen;
    }
    EXPECT_EQ(seen, c.bar.size()) << int{c.style};
    const auto health = p.last_text("500 / 1,000");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->color, c.health_text);
    std::size_t copies = 0;
    // With one row the header shows the same text at 10 px, so the size check keeps it out of the
    // count.
    for (const TextShape& t : p.texts()) copies += t.font.size == 12.0F && p.text(t) == "500 / 1,000" ? 1 : 0;
    EXPECT_EQ(copies, 5U);  // four outline copies first
  }
}

// Returns the first 10 px text that is not the header total, or an empty string without one. It
// works for a single row of default health; another total would be taken for a badge. The first
// match is the badge's shadow, which has the same text.
std::string slot_badge(const Painter& p) {
  for (const TextShape& t : p.texts())
    if (t.font.size == 10.0F && p.text(t) != "1,000 / 2,000") return std::string(p.text(t));
  return {};
}

TEST(TeamRoster, ConsumableBadgesAndDimmedIcons) {
  const IconMap consumables{{"repair", texture(3)}};
  struct Case {
    std::optional<std::uint32_t> charges;
    // More uses than charges count as none left: 3 charges and 5 used read 0/3 rather than a
    // wrapped unsigned number.
    std::uint32_t used;
    bool active;
    // An active slot shows its seconds in place of the charges, held at 0 from below, with halves
    // going to the even number: 2.5 reads 2s and 3.5 reads 4s.
    float seconds;
    bool dead;
    std::string badge;
    Color32 tint;
  };
  // Spent charges dim the icon even while it is active, and a dead ship dims one that has charges
  // left. Otherwise an active icon is fully white and an idle one slightly faded.
  const Color32 dim = Color32::from_rgba_unmultiplied(255, 255, 255, 90);
  const Color32 ready = Color32::from_rgba_unmultiplied(255, 255, 255, 220);
  const std::vector<Case> cases{
      {3, 3, false, 0, false, "0/3", dim},           {3, 5, false, 0, false, "0/3", dim},
      {3, 1, false, 0, false, "2/3", ready},         {3, 1, false, 0, true, "2/3", dim},
      {std::nullopt, 9, false, 0, false, "", ready}, {std::nullopt, 0, true, 2.5F, false, "2s", kWhite},
      {3, 3, true, 3.5F, false, "4s", dim},          {std::nullopt, 0, true, -4, false, "0s", kWhite},
  };
  Painter p;
  p.in.icons.consumable_icons = &consumables;
  for (const Case& c : cases) {
    RosterRow r = roster_row("p0");
    r.dead = c.dead;
    r.consumables.push_back(
        RosterConsumable{"repair", "", std::nullopt, c.charges, c.active, c.seconds, c.used, 0, 0, 1});
    p.paint(roster({r}));
    EXPECT_EQ(slot_badge(p), c.badge);
    const auto icon = p.mesh_on(3);
    ASSERT_TRUE(icon);
    EXPECT_EQ(p.out.vertices(*icon)[0].color, c.tint) << c.badge;
    expect_point(p.out.vertices(*icon)[0].pos, {146, kBarTop - 1}, "slot");
  }
  // The badge sits in the square's bottom-right corner over its shadow.
  RosterRow r = roster_row("p0");
  r.consumables.push_back(RosterConsumable{"repair", "", std::nullopt, 3, false, 0, 3, 0, 0, 2});
  p.paint(roster({r}));
  const auto texts = p.texts();
  std::size_t badge = 0;
  while (badge < texts.size() && p.text(texts[badge]) != "0/3") ++badge;
  ASSERT_LT(badge + 1, texts.size());
  expect_point(texts[badge].pos, {151, 62}, "badge shadow");
  EXPECT_EQ(texts[badge].color, Color32::from_rgba_unmultiplied(0, 0, 0, 200));
  // "0/3" is 15 wide and 10 high, so it ends at (165, 71): 1 px inside the right edge of the
  // square at 166 and on its lower edge.
  expect_point(texts[badge + 1].pos, {150, 61}, "badge");
  EXPECT_EQ(texts[badge + 1].color, Color32::opaque(255, 220, 80));
}

TEST(TeamRoster, BadgeSecondsRoundLikePython) {
  const std::vector<float> seconds{0.5F,        1.5F,   2.5F,  3.5F,     4.5F, 10.5F,
                                   0.49999997F, 12.75F, 99.5F, 1e7F + 1, 0.0F, -3.0F};
  std::string list;
  for (const float s : seconds) {
    char hex[64];
    // The %a form carries the float's exact value to Python; a decimal text with few digits could
    // turn 0.49999997 into 0.5.
    std::snprintf(hex, sizeof hex, "%a", static_cast<double>(s));
    list += std::string("float.fromhex('") + hex + "'),";
  }
  // max(x, 0.0) mirrors the badge's lower limit. Python's format rounds ties to even, so 0.5
  // prints 0s and 1.5 prints 2s.
  const auto printed = qh_test::program_output(
      {"/usr/bin/python3", "-c", "for x in [" + list + "]: print(format(max(x, 0.0), '.0f') + 's')"});
  if (!printed) GTEST_SKIP() << "python3 is missing";
  const IconMap consumables{{"repair", texture(3)}};
  Painter p;
  p.in.icons.consumable_icons = &consumables;
  std::size_t start = 0;
  for (const float s : seconds) {
    const std::size_t end = printed->find('\n', start);
    ASSERT_NE(end, std::string::npos);
    RosterRow r = roster_row("p0");
    r.consumables.push_back(RosterConsumable{"repair", "", std::nullopt, std::nullopt, true, s, 0, 0, 0, 1});
    p.paint(roster({r}));
    EXPECT_EQ(slot_badge(p), printed->substr(start, end - start)) << s;
    start = end + 1;
  }
}

TEST(TeamRoster, SlotPlaceholders) {
  const IconMap consumables{{"repair", texture(3)}};
  Painter p;
  p.paint(roster({roster_row("p0")}));
  const auto star = p.last_text("*");
  ASSERT_TRUE(star);
  expect_point(star->pos, {146, kBarTop - 1 + 5.5F}, "no slots");

  RosterRow r = roster_row("p0");
  r.consumables.push_back(RosterConsumable{"repair", "", std::nullopt, 3, false, 0, 0, 0, 0, 1});
  r.consumables.push_back(RosterConsumable{"unknown", "", std::nullopt, std::nullopt, false, 0, 0, 0, 0, 1});
  p.paint(roster({r}));
  EXPECT_FALSE(p.last_text("*"));
  EXPECT_TRUE(slot_badge(p).empty()) << "no consumable icons: nothing in the slot area";
  // The same row with the map set: "repair" has its icon, and "unknown" gets a grey square in the
  // second place, 146 + 20 + 2 = 168.
  p.in.icons.consumable_icons = &consumables;
  p.paint(roster({r}));
  bool grey_square = false;
  for (const RectShape& rect : p.rects())
    grey_square = grey_square || (rect.rect == ScreenRect{{168, kBarTop - 1}, {188, kBarTop + 19}} &&
                                  rect.fill == Color32::from_rgba_unmultiplied(60, 60, 60, 180));
  EXPECT_TRUE(grey_square) << "a slot without its icon";
}

TEST(TeamRoster, HoverRecordsOnlyInThePanelPass) {
  const IconMap consumables{{"repair", texture(3)}};
  RosterRow a = roster_row("p0");
  a.clan_tag = "AB";
  a.entity_id = 41;
  a.player_value = 99;
  a.consumables.push_back(
      RosterConsumable{"repair", "Repair", std::optional<std::string>{"heals"}, 3, false, 0, 1, 5, 6, 1});
  a.consumables.push_back(RosterConsumable{"repair", "", std::nullopt, std::nullopt, false, 0, 0, 0, 0, 0});
  RosterRow b = roster_row("p1");
  b.entity_id = 42;
  Painter p;
  p.in.icons.consumable_icons = &consumables;
  // Taken by value, so the next paint does not change it. No hover lists are set yet, and the
  // shapes must be the same once they are.
  const ShapeList map_pass = p.paint(roster({a, b}));

  std::vector<RosterPlayerHover> players;
  std::vector<RosterConsumableHover> slots;
  // Both lists belong to the test; the painter fills them through these pointers, which must stay
  // valid while it paints.
  p.in.player_hovers = &players;
  p.in.consumable_hovers = &slots;
  p.paint(roster({a, b}));
  EXPECT_EQ(p.out.shapes(), map_pass.shapes());

  ASSERT_EQ(players.size(), 2U);
  EXPECT_EQ(players[0].player_name, "p0");
  EXPECT_EQ(players[0].clan_tag, std::optional<std::string>{"AB"});
  EXPECT_EQ(players[0].entity_id, 41U);
  EXPECT_EQ(players[0].player_value, 99U);
  // The area covers the whole name line, clan tag included: seven characters of 7.5 px are 52.5.
  expect_rect(players[0].rect, {{4, kRowTop}, {4 + 52.5F, kRowTop + 15}}, "[AB] p0");
  EXPECT_EQ(players[1].entity_id, 42U);
  expect_rect(players[1].rect, {{4, kRowTop + 64}, {19, kRowTop + 79}}, "p1");

  // Both come from the first row; the star of the second row is no slot to hover.
  ASSERT_EQ(slots.size(), 2U);
  EXPECT_EQ(slots[0].slot, a.consumables[0]);
  EXPECT_EQ(slots[0].entity_id, 41U);
  expect_rect(slots[0].rect, {{146, kBarTop - 1}, {166, kBarTop + 19}}, "first slot");
  expect_rect(slots[1].rect, {{168, kBarTop - 1}, {188, kBarTop + 19}}, "second slot");
}

TEST(PanelBackground, IsAlwaysEightHundredHigh) {
  Painter p;
  p.in.view.origin = {3, 4};
  p.in.view.scale = 2;
  p.in.view.canvas_height = 600;
  p.paint(Cmd::SidePanelBackground{768, 280});
  const auto rects = p.rects();
  ASSERT_EQ(rects.size(), 1U);
  // The canvas height of 600 is ignored: the panel is 800 * 2 = 1600 high. The rule runs along its
  // left edge, as wide as the scale.
  expect_rect(rects[0].rect, {{3 + 1536, 4}, {3 + 2096, 4 + 1600}}, "panel");
  EXPECT_EQ(rects[0].fill, Color32::from_rgba_unmultiplied(30, 34, 42, 245));
  const auto rule = p.all<SegmentShape>();
  ASSERT_EQ(rule.size(), 1U);
  EXPECT_EQ(rule[0], (SegmentShape{{1539, 4}, {1539, 1604}, 2, Color32::from_rgba_unmultiplied(55, 60, 72, 200)}));
}

// The ratio is passed apart from the health, and the cases let them disagree: 500 of 1000 with
// 0.25 shows which one the bar follows.
Cmd::ShipCard card(float health, float max_health, float ratio, std::int32_t height = 200) {
  Cmd::ShipCard c;
  c.width = 280;
  c.height = height;
  c.health = health;
  c.max_health = max_health;
  c.health_ratio = ratio;
  return c;
}

TEST(ShipHealthCard, HealthTextTruncatesAndSaturates) {
  const std::vector<std::tuple<float, float, std::string>> cases{
      {12345.6F, 50000, "12,345 / 50,000"},
      {-1.9F, 0, "-1 / 0"},
      {kNaN, kInf, "0 / 9,223,372,036,854,775,807"},
  };
  Painter p;
  for (const auto& [health, maximum, text] : cases) {
    p.paint(card(health, maximum, 0.25F));
    const auto t = p.last_text(text);
    ASSERT_TRUE(t) << text;
    EXPECT_EQ(t->font.size, 16.0F);
    EXPECT_EQ(t->color, Color32::opaque(220, 220, 220));
  }
  // Centred under the box, whose bottom is 20 above the card's.
  p.paint(card(12345.6F, 50000, 0.25F));
  expect_point(p.last_text("12,345 / 50,000")->pos, {80, 180}, "health text");
}

TEST(ShipHealthCard, PlainBarWithoutSilhouette) {
  struct Case {
    Cmd::ShipCard card;
    std::vector<ScreenRect> bars;
  };
  Cmd::ShipCard headed = card(500, 1000, 0.25F);
  headed.clan_tag = "";  // an empty tag still takes the header line
  // The box is 264 wide, so ratio 0.25 fills 66, from 8 to 74. At ratio 0 just the background is
  // left, and a header moves the top from 13 to 26.
  const std::vector<Case> cases{
      {card(500, 1000, 0.25F), {{{8, 13}, {272, 180}}, {{8, 13}, {74, 180}}}},
      {headed, {{{8, 26}, {272, 180}}, {{8, 26}, {74, 180}}}},
      {card(0, 1000, 0.0F), {{{8, 13}, {272, 180}}}},
      {card(500, 1000, 0.25F, 30), {}},  // a box of 7 shows no bar
  };
  Painter p;
  for (const Case& c : cases) {
    p.paint(c.card);
    const auto rects = p.rects();
    ASSERT_EQ(rects.size(), c.bars.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
      expect_rect(rects[i].rect, c.bars[i], "bar");
      EXPECT_EQ(rects[i].rounding, 2.0F);
    }
    if (rects.size() == 2) {
      EXPECT_EQ(rects[1].fill, Color32::opaque(217, 145, 87));
    }
    EXPECT_EQ(p.texts().size(), 1U) << "only the health text";
  }
}

TEST(ShipHealthCard, SilhouetteBands) {
  struct Case {
    float health, maximum;
    std::uint8_t style;
    // The first band ends at the ratio, 0.5. The reachable 100 of 1000 adds 0.1 and the rest of
    // the regenerable 300 brings it to 0.8. A maximum of 0 leaves the grey shape alone, despite
    // the ratio.
    std::vector<std::pair<float, float>> bands;  // u range of each mesh after the grey one
  };
  const std::vector<Case> cases{
      {500, 0, 1, {}},
      {500, 1000, 0, {{0, 0.5F}}},
      {500, 1000, 1, {{0, 0.5F}, {0.5F, 0.6F}, {0.6F, 0.8F}}},
  };
  Painter p;
  p.in.icons.silhouette = texture(9, 100, 50);
  for (const Case& c : cases) {
    Cmd::ShipCard sc = card(c.health, c.maximum, 0.5F);
    sc.regenerable = 300;
    sc.heal_reach = 100;
    sc.heal_state = c.style;
    p.paint(sc);
    const auto meshes = p.meshes();
    ASSERT_EQ(meshes.size(), c.bands.size() + 1);
    // 264 wide at aspect 2 in a box 177 high from 3.
    const auto grey = p.out.vertices(meshes[0]);
    expect_rect({grey[0].pos, grey[3].pos}, {{8, 25.5F}, {272, 157.5F}}, "silhouette");
    EXPECT_EQ(grey[0].color, Color32::opaque(55, 55, 60));
    for (std::size_t i = 0; i < c.bands.size(); ++i) {
      const auto v = p.out.vertices(meshes[i + 1]);
      EXPECT_FLOAT_EQ(v[0].uv.x, c.bands[i].first);
      EXPECT_FLOAT_EQ(v[3].uv.x, c.bands[i].second);
      // Position and texture range advance together, so a band uncovers its part of the picture
      // instead of squeezing the whole into it.
      EXPECT_FLOAT_EQ(v[0].pos.x, 8 + 264 * c.bands[i].first);
    }
    if (c.bands.size() == 3) {
      EXPECT_EQ(p.out.vertices(meshes[1])[0].color, Color32::opaque(220, 195, 90));
      EXPECT_EQ(p.out.vertices(meshes[2])[0].color, Color32::opaque(140, 140, 140));
      EXPECT_EQ(p.out.vertices(meshes[3])[0].color, Color32::opaque(70, 70, 70));
    }
  }
}

TEST(ShipHealthCard, ShadowOffsetStopsAtTwoPixels) {
  const std::array<std::pair<float, float>, 4> cases{{{0.5F, 0.5F}, {1, 1}, {2, 2}, {3, 2}}};
  Painter p;
  for (const auto& [scale, offset] : cases) {
    p.in.view.scale = scale;
    Cmd::ShipCard c = card(1, 2, 0.5F);
    c.player_name = "Pat";
    p.paint(c);
    const auto texts = p.texts();
    ASSERT_GE(texts.size(), 2U);
    EXPECT_EQ(p.text(texts[0]), "Pat");
    EXPECT_EQ(texts[0].color, Color32::from_rgba_unmultiplied(0, 0, 0, 180));
    // The shadow is painted first, below and right of the name, by the scale but no more than 2:
    // scale 3 still gives 2.
    EXPECT_FLOAT_EQ(texts[0].pos.x - texts[1].pos.x, offset) << scale;
    EXPECT_FLOAT_EQ(texts[0].pos.y - texts[1].pos.y, offset) << scale;
  }
}

TEST(DamageBreakdown, RowsAndGroups) {
  using krev_minimap_renderer::DamageLine;
  struct Row {
    std::string text;
    Point pos;
  };
  struct Case {
    Cmd::DamagePanel panel;
    std::vector<Row> rows;
    bool separator;
  };
  // The damage total is the sum of its lines, 1500.9 cut to 1,500, whereas the spotting total 250
  // comes with the command and need not match its line of 200. Amounts end at 272. After HE at 44
  // the next row would be at 62; the separator moves it to 64.
  const std::vector<Case> cases{
      {Cmd::DamagePanel{{}, {}, {}, 0, 0, 0, 0, 280}, {{"DMG", {8, 4}}, {"SPOT", {8, 26}}, {"POT", {8, 44}}}, false},
      {Cmd::DamagePanel{
           {DamageLine{"AP", 1000.9}, DamageLine{"HE", 500}}, {DamageLine{"TORP", 200}}, {}, 250, 0, 0, 0, 280},
       {{"DMG", {8, 4}},
        {"1,500", {272 - 40, 4}},
        {"AP", {20, 26}},
        {"1,000", {272 - 32.5F, 26}},
        {"HE", {20, 44}},
        {"SPOT", {8, 64}},
        {"TORP", {20, 82}},
        {"POT", {8, 100}}},
       true},
  };
  Painter p;
  for (const Case& c : cases) {
    p.paint(c.panel);
    for (const Row& r : c.rows) {
      const auto t = p.last_text(r.text);
      ASSERT_TRUE(t) << r.text;
      expect_point(t->pos, r.pos, r.text.c_str());
    }
    EXPECT_EQ(p.all<SegmentShape>().size(), c.separator ? 1U : 0U);
  }
  p.paint(cases[1].panel);
  EXPECT_EQ(p.last_text("1,000")->color, Color32::opaque(255, 200, 80));
  EXPECT_EQ(p.last_text("250")->color, Color32::opaque(120, 200, 255));
  EXPECT_EQ(p.all<SegmentShape>()[0],
            (SegmentShape{{8, 61}, {272, 61}, 0.5F, Color32::from_rgba_unmultiplied(60, 60, 60, 150)}));
}

TEST(DamageBreakdown, TotalsSaturate) {
  Painter p;
  // The two totals in the command are those of SPOT and POT: NaN reads 0 and 1e300 stops at the
  // largest 64-bit integer. An empty damage list adds up to 0.
  p.paint(Cmd::DamagePanel{{}, {}, {}, std::numeric_limits<double>::quiet_NaN(), 1e300, 0, 0, 280});
  const auto strings = p.text_strings();
  EXPECT_EQ(strings, (std::vector<std::string>{"DMG", "0", "SPOT", "0", "POT", "9,223,372,036,854,775,807"}));
}

// Frames come from peers too: no value paints a "nan" or "inf" text, and the sanitizers see no overflow.
TEST(HostileCommands, PaintWithoutUndefinedBehaviourOrNonNumbers) {
  constexpr auto kMinI32 = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMaxI32 = std::numeric_limits<std::int32_t>::max();
  constexpr double kNaND = std::numeric_limits<double>::quiet_NaN();
  // Values no regular row has: NaN health, infinite damage and a heal state past the 0 to 2 used
  // above.
  RosterRow row = roster_row("p", kNaN, kNaN);
  row.damage = -kInf;
  row.regenerable = kInf;
  row.heal_reach = kNaN;
  row.heal_state = 9;
  row.frags = std::numeric_limits<std::uint32_t>::max();
  // 7 uses of 0 charges and 0xFFFFFFFF uses of 2 would wrap if subtracted unsigned; the active
  // slot also has NaN seconds to turn into a badge.
  row.consumables = {RosterConsumable{"c", "", std::nullopt, 0, true, kNaN, 7, kNaN, kInf, 200},
                     RosterConsumable{"c", "", std::nullopt, 2, false, 0, 0xFFFFFFFF, 0, 0, 1}};
  Cmd::ShipCard sc = card(kNaN, -kInf, kNaN, kMinI32);
  // x at the 32-bit maximum with width and height at the minimum: adding or negating these as
  // 32-bit integers would overflow.
  sc.x = kMaxI32;
  sc.width = kMinI32;
  sc.heal_state = 7;
  // A clan tag of one broken byte and a message of 3000 line breaks, whose row count makes a very
  // tall entry.
  ChatLine line = chat("\xF0", std::string(3000, '\n'));
  line.opacity = kNaN;
  const std::vector<DrawCommand> commands{
      Cmd::ScoreBar{std::nullopt, std::nullopt, kMinI32, kMaxI32, -1, 3, 9, {}, {}},
      Cmd::Timer{std::numeric_limits<std::int64_t>::min(), kInf},
      Cmd::PreBattleCountdown{std::numeric_limits<std::int64_t>::min()},
      Cmd::KillFeed{{kill("", "")}},
      Cmd::ChatPanel{{line}},
      Cmd::BattleResult{HudLabel::EndReason{std::uint8_t{200}}, true, 200, {}},
      Cmd::SidePanelBackground{kMinI32, kMaxI32},
      sc,
      Cmd::DamagePanel{
          {{"AP", kNaND}, {"HE", 1e308}, {"HE", 1e308}}, {}, {{"X", -kNaND}}, kNaND, -1e300, kMaxI32, kMinI32, kMinI32},
      Cmd::RibbonPanel{{RibbonCount{"\xE2\x82", "k", std::numeric_limits<std::uint64_t>::max(), true, 0}},
                       kMaxI32,
                       kMaxI32,
                       kMinI32},
      Cmd::EventFeed{{line, kill("a", "b")}, kMinI32, kMinI32, kMaxI32, kMaxI32},
      Cmd::TeamRoster{{row, row}, 0, 0, kMaxI32, kMaxI32, true},
      Cmd::Shape{{krev_minimap_renderer::ShapeKind::Circle{{kNaN, kInf}, kNaN, false}}, {{1, 2, 3}, 4}, kNaN},
  };
  // The zero-sized textures put a 0 where the aspect is divided, for the sub-ribbon and the
  // silhouette.
  const IconMap icons{{"c", texture(1)}, {"frags", texture(2)}, {"subk", texture(3, 5, 0)}};
  Painter p;
  p.in.icons.consumable_icons = &icons;
  p.in.icons.weapon_icons = &icons;
  p.in.icons.sub_ribbon_icons = &icons;
  p.in.icons.silhouette = texture(4, 0, 0);
  for (const DrawCommand& c : commands) {
    p.paint(c);
    for (const std::string& t : p.text_strings()) {
      EXPECT_EQ(t.find("nan"), std::string::npos) << "kind " << c.index() << ": " << t;
      EXPECT_EQ(t.find("inf"), std::string::npos) << "kind " << c.index() << ": " << t;
    }
  }
}

}  // namespace
}  // namespace qh_collab_ui
