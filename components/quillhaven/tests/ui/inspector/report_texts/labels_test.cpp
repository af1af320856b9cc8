/*
 * Checks the colours and texts of report labels against fixed RGBA values for the light and dark
 * themes. Clan tags take two steps: `clan_tag_color` picks the clan's own colour, a team or no
 * clan from a player's properties, and `clan_tag_label` turns that choice into a bracketed text
 * with a final colour. The other tests cover the relation and band palettes, the sections of a
 * listing row, weak text and consumable charges. The last test runs the first step again on a
 * replay player, whose properties are pickle values and not JSON.
 */
#include "quillhaven/ui/inspector/report_texts/labels.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qh_test_log/capture.hpp>

#include "krev_replays/analyzer/replay_player.hpp"

namespace {

using namespace quillhaven::ui::inspector::report_texts;
using nlohmann::json;

ClanTagColor team(std::uint8_t relation) { return {ClanTagColor::Team{relation}}; }
ClanTagColor clan(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {ClanTagColor::Clan{{r, g, b, 255}}}; }

TEST(ClanTagColor, TakesTheLow24BitsOfAnIntegerElseTheTeamWithAWarning) {
  struct Case {
    const char* what;
    std::optional<json> properties;
    std::uint32_t relation;
    ClanTagColor expected;
    bool warns;
  };
  // 16711680 is 0xFF0000, and adding 2^24 sets just the bit above the colour. -1 has all bits set,
  // so its low 24 bits are white. The stored type counts too: 3.0 is a whole number but a JSON
  // float, and 2^64 - 1 lies outside the signed 64-bit range, so both fall back to the team.
  // Relations above 1 become team 2, which is why 5 gives team(2).
  const std::vector<Case> cases = {
      {"pure red", json{{"clanColor", 16711680}}, 2, clan(255, 0, 0), false},
      {"bit 24 is ignored", json{{"clanColor", 16711680 + 16777216}}, 2, clan(255, 0, 0), false},
      {"a negative value through two's complement", json{{"clanColor", -1}}, 1, clan(255, 255, 255), false},
      {"mixed channels", json{{"clanColor", 0x123456}}, 0, clan(0x12, 0x34, 0x56), false},
      {"a fractional number", json{{"clanColor", 3.0}}, 1, team(1), true},
      {"an unsigned value above the signed range", json{{"clanColor", 18446744073709551615ULL}}, 0, team(0), true},
      {"a text", json{{"clanColor", "red"}}, 0, team(0), true},
      {"no clanColor, relation 5 is an enemy", json{{"other", 1}}, 5, team(2), true},
      {"no properties at all", std::nullopt, 1, team(1), true},
  };
  for (const auto& c : cases) {
    // Created anew for each case and before the call, so the messages belong to this case alone.
    qh_test::LogCapture log({"quillhaven::report_texts"});
    const ClanColorPlayer player{"Skipper", "ABC", c.properties ? &*c.properties : nullptr, c.relation};
    EXPECT_EQ(clan_tag_color(player), c.expected) << c.what;
    const auto messages = log.messages();
    if (c.warns) {
      EXPECT_EQ(messages, std::vector<std::string>{"player 'Skipper' has no clanColor; using team color"}) << c.what;
    } else {
      EXPECT_TRUE(messages.empty()) << c.what;
    }
  }
  // The empty clan tag is decided before the colour: the properties are missing too, yet the
  // result is NoClan and not a team.
  EXPECT_EQ(clan_tag_color({"Skipper", "", nullptr, 0}), ClanTagColor{ClanTagColor::NoClan{}});
}

TEST(ClanTagLabel, BracketsTheTagInItsColour) {
  Visuals dark;
  dark.dark_mode = true;
  dark.panel_fill = {1, 2, 3, 255};
  Visuals light = dark;
  light.dark_mode = false;
  std::vector<std::pair<Rgba, Rgba>> contrast_calls;
  // Records its arguments and returns a colour found nowhere else in the test, so the checks show
  // both when contrast is applied and for which pair.
  const ContrastFn contrast = [&](Rgba text, Rgba background) {
    contrast_calls.emplace_back(text, background);
    return Rgba{9, 9, 9, 255};
  };

  EXPECT_EQ(clan_tag_label(std::nullopt, team(1), 1, dark, contrast), std::nullopt);
  // The team number and the row's relation differ, so the colour tells which one was used: this is
  // the dark colour of relation 1, not of relation 0.
  EXPECT_EQ(clan_tag_label("ABC", team(1), 0, dark, contrast), (TextLabel{"[ABC]", {111, 217, 138, 255}}));
  EXPECT_EQ(clan_tag_label("ABC", team(0), 2, light, contrast), (TextLabel{"[ABC]", {10, 10, 8, 255}}));
  EXPECT_EQ(clan_tag_label("ABC", {ClanTagColor::NoClan{}}, 3, dark, contrast),
            (TextLabel{"[ABC]", {229, 193, 88, 255}}))
      << "without a colour the row's own relation decides";
  EXPECT_EQ(clan_tag_label("ABC", {ClanTagColor::NoClan{}}, 4, light, contrast),
            (TextLabel{"[ABC]", {163, 50, 112, 255}}));
  // Palette colours are used as they are. Contrast is asked for a clan's own colour, as in the
  // next call, and is measured against the panel fill.
  EXPECT_TRUE(contrast_calls.empty());
  EXPECT_EQ(clan_tag_label("X", clan(200, 0, 0), 2, dark, contrast), (TextLabel{"[X]", {9, 9, 9, 255}}));
  ASSERT_EQ(contrast_calls.size(), 1U);
  EXPECT_EQ(contrast_calls[0], (std::pair<Rgba, Rgba>{{200, 0, 0, 255}, {1, 2, 3, 255}}));
}

TEST(RelationColor, PaletteEntriesOfBothThemes) {
  // Each row holds the relation, then the light colour, then the dark one, although `true` in the
  // call means dark.
  const std::vector<std::tuple<std::uint8_t, Rgba, Rgba>> cases = {
      {0, {10, 10, 8, 255}, {232, 229, 220, 255}},    {1, {12, 80, 39, 255}, {111, 217, 138, 255}},
      {2, {96, 17, 24, 255}, {234, 112, 120, 255}},   {3, {119, 88, 0, 255}, {229, 193, 88, 255}},
      {4, {163, 50, 112, 255}, {240, 155, 192, 255}},
  };
  for (const auto& [relation, light, dark] : cases) {
    EXPECT_EQ(relation_color(relation, false), light) << int(relation);
    EXPECT_EQ(relation_color(relation, true), dark) << int(relation);
  }
}

TEST(PrBandColors, TextByThemeAndPremultipliedBackground) {
  struct Case {
    std::uint8_t band;
    bool dark;
    Rgba background, text;
  };
  // Backgrounds: the base colour times 46/255, rounded, at alpha 46.
  const Case cases[] = {
      {0, false, {46, 0, 0, 46}, {0x9d, 0x04, 0x03, 255}}, {0, true, {46, 0, 0, 46}, {0xf5, 0x68, 0x64, 255}},
      {2, true, {46, 36, 6, 46}, {0xff, 0xc7, 0x1f, 255}}, {3, false, {12, 32, 0, 46}, {0x28, 0x62, 0x04, 255}},
      {5, true, {0, 36, 32, 46}, {0x02, 0xc9, 0xb3, 255}}, {7, false, {29, 2, 36, 46}, {0x7f, 0x0c, 0x9b, 255}},
      {7, true, {29, 2, 36, 46}, {0xc3, 0x76, 0xd0, 255}},
  };
  for (const auto& c : cases) {
    // Bands 0 and 7 appear in both themes with the same background; the theme changes just the
    // text. With premultiplied alpha a channel can't exceed the alpha, so 46 is the most a
    // background channel can reach.
    const auto colours = pr_band_colors(c.band, c.dark);
    ASSERT_TRUE(colours.has_value()) << int(c.band);
    EXPECT_EQ(colours->background, c.background) << int(c.band) << c.dark;
    EXPECT_EQ(colours->text, c.text) << int(c.band) << c.dark;
  }
  EXPECT_FALSE(pr_band_colors(8, false).has_value());
}

TEST(ListingRowLabel, ColoursTitleByOutcomeAndAddsTheMarker) {
  Visuals visuals;
  visuals.dark_mode = false;
  visuals.widget_text = {50, 50, 50, 255};
  struct Case {
    std::uint8_t outcome;
    bool highlighted;
    Rgba title;
  };
  // Outcomes 0 and 1 give the light colours that relations 1 and 2 have in the palette test.
  // Outcome 3 is unknown and falls back to the widget text colour. In the last case the highlight
  // replaces the colour that outcome 1 would give.
  const std::vector<Case> cases = {
      {0, false, {12, 80, 39, 255}}, {1, false, {96, 17, 24, 255}}, {2, false, {92, 89, 80, 255}},
      {3, false, {50, 50, 50, 255}}, {1, true, {10, 10, 8, 255}},
  };
  for (const auto& c : cases) {
    const auto job = listing_row_label("Title", "Sub", {false, c.outcome}, c.highlighted, visuals, {nullptr, 13});
    // The line break is a section of its own with its own colour, so title and subtitle keep
    // theirs.
    ASSERT_EQ(job.sections.size(), 3U);
    EXPECT_EQ(job.sections[0], (LayoutSection{"Title", c.title, nullptr, 13, 0})) << int(c.outcome);
    EXPECT_EQ(job.sections[1], (LayoutSection{"\n", {160, 160, 160, 255}, nullptr, 13, 0}));
    EXPECT_EQ(job.sections[2], (LayoutSection{"Sub", {120, 118, 111, 255}, nullptr, 13, 0}));
  }

  visuals.text_override = Rgba{1, 2, 3, 255};
  EXPECT_EQ(listing_row_label("T", "S", {false, 3}, false, visuals, {}).sections[0].color, (Rgba{1, 2, 3, 255}))
      << "an unknown outcome follows the text colour override";

  visuals.dark_mode = true;
  const auto marked = listing_row_label("T", "S", {true, 0}, false, visuals, {});
  // The marker goes in between the title and the line break, which moves the subtitle from index 2
  // to index 3.
  ASSERT_EQ(marked.sections.size(), 4U);
  EXPECT_EQ(marked.sections[0].color, (Rgba{111, 217, 138, 255}));
  EXPECT_EQ(marked.sections[1], (LayoutSection{" \xEE\x9A\x8E", {229, 193, 88, 255}, nullptr, 0, 0}));
  EXPECT_EQ(marked.sections[3].color, (Rgba{124, 124, 110, 255}));
  EXPECT_EQ(marked.text(), "T \xEE\x9A\x8E\nS");
  EXPECT_EQ(marked.wrap_width, -1);
  EXPECT_EQ(marked.overflow, "\xE2\x80\xA6");
}

TEST(VisualsWeakText, OverrideElseScaledAlpha) {
  Visuals visuals;
  visuals.widget_text = {100, 100, 100, 200};
  visuals.weak_text_alpha = 0.5F;
  // Only the alpha is scaled, 200 * 0.5 = 100. The override checked below is taken as it is, with
  // its alpha left at 255.
  EXPECT_EQ(visuals.weak_text_color(), (Rgba{100, 100, 100, 100}));
  visuals.weak_text_override = Rgba{1, 1, 1, 255};
  EXPECT_EQ(visuals.weak_text_color(), (Rgba{1, 1, 1, 255}));
}

TEST(ConsumableTexts, LimitedAndUnlimitedCharges) {
  quillhaven_i18n::set_current_locale("en");
  struct Case {
    bool limited;
    std::int32_t total;
    std::uint32_t used;
    ConsumableTexts expected;
  };
  // The flag decides, not the total: -1 and 0 both count as unlimited when it is false. Using more
  // than the total leaves 0, never a negative number. With the largest 32-bit count, plain 32-bit
  // arithmetic would wrap 2 - 4294967295 around to 3.
  const std::vector<Case> cases = {
      {true, 3, 5, {"0", "3", "0 remaining out of 3 charges"}},
      {true, 4, 1, {"3", "4", "3 remaining out of 4 charges"}},
      {true, 2, 4294967295U, {"0", "2", "0 remaining out of 2 charges"}},
      {false, -1, 0, {"\xE2\x88\x9E", "", "0 used (unlimited charges)"}},
      {false, 0, 7, {"\xE2\x88\x9E", "", "7 used (unlimited charges)"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(consumable_texts(c.limited, c.total, c.used), c.expected) << c.expected.sentence;
  }
}

}  // namespace

namespace {

TEST(ClanTagColorOfAPlayer, ReadsTheRawPropertyOfTheBattle) {
  using krev_replays::analyzer::PlayerStateData;
  using krev_replays::analyzer::ReplayPlayer;
  namespace pickle = dovuzeruro::pickle;
  PlayerStateData state;
  state.username = "Skipper";
  state.clan = "ABC";
  // 0x1FF0000 is 0xFF0000 with bit 24 set, the same value as in the JSON case, stored here as a
  // 64-bit integer.
  state.raw_with_names["clanColor"] = std::make_shared<const pickle::Value>(std::int64_t{0x1FF0000});
  EXPECT_EQ(clan_tag_color(ReplayPlayer(state, nullptr, 2)), (ClanTagColor{ClanTagColor::Clan{{255, 0, 0, 255}}}))
      << "only the low 24 bits";
  state.raw_with_names["clanColor"] = std::make_shared<const pickle::Value>(std::string_view("red"));
  EXPECT_EQ(clan_tag_color(ReplayPlayer(state, nullptr, 7)), (ClanTagColor{ClanTagColor::Team{2}}));
  // The unusable colour property is still there, but without a clan tag it no longer matters.
  state.clan.clear();
  EXPECT_EQ(clan_tag_color(ReplayPlayer(state, nullptr, 0)), (ClanTagColor{ClanTagColor::NoClan{}}));
}

}  // namespace
