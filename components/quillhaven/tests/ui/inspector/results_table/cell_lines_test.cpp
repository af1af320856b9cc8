// What each results-table cell shows for its column: values, placeholders, colours and hover texts.
#include "quillhaven/ui/inspector/results_table/cell_lines.hpp"

#include "krev_replays/analyzer/replay_player.hpp"

#include <gtest/gtest.h>

namespace quillhaven::ui::inspector::results_table {
namespace {

using K = PlayerTableColumn;

// Puts the key in angle brackets, so an expected "<ui.replay.nda>" shows that the text went
// through the translate callback, while "-" and "Very Good" are compared as they stand.
std::string key_text(std::string_view key) { return "<" + std::string(key) + ">"; }

// A teammate's row (relation 1) with results filled in and is_test_ship left at its default. Tests
// change a field or two from here, so a changed result can be traced to that field.
PlayerRow full_row() {
  PlayerRow row;
  row.player_name = "Alpha";
  row.ship_name = "Ship";
  row.relation = 1;
  row.base_xp_text = "1,200";
  row.raw_xp_text = "900";
  row.damage_text = "54,321";
  row.received_damage_text = "12,000";
  row.hits_text = "40";
  row.spotting_damage_text = "7,000";
  row.potential_damage_text = "300,000";
  row.observed_damage_text = "50,000";
  row.time_lived_text = "9:05";
  row.kills = 2;
  row.heals = 3;
  row.distance_traveled = 12.5;
  row.has_build_info = true;
  row.skills_summary_text = "19/21";
  row.remark_level = 3;
  return row;
}

// Text alone; tests that look at colour or hover call main_line themselves.
std::string text_of(K kind, const PlayerRow& row, bool show_hidden = false) {
  return main_line(kind, row, show_hidden, true, key_text).text;
}

// A default row has no result texts, so these columns fall back to a dash.
TEST(CellLines, RowWithoutPostBattleResults) {
  PlayerRow row;
  // Kills is left unset, so the cell falls back to this observed count and shows "4" instead of a
  // dash.
  row.observed_kills = 4;
  for (const K kind : {K::BaseXp, K::RawXp, K::ActualDamage, K::ReceivedDamage, K::Hits, K::SpottingDamage,
                       K::PotentialDamage, K::DistanceTraveled, K::TimeLived, K::PersonalRating}) {
    EXPECT_EQ(text_of(kind, row), "-") << static_cast<int>(kind);
    // The hover must be absent, not an empty string, for a plain dash.
    EXPECT_EQ(main_line(kind, row, false, true, key_text).hover, std::nullopt) << static_cast<int>(kind);
  }
  EXPECT_EQ(text_of(K::Kills, row), "4");
  // Heals stands outside the loop because its dash does carry a hover.
  const MainLine heals = main_line(K::Heals, row, false, true, key_text);
  EXPECT_EQ(heals.text, "-");
  EXPECT_EQ(heals.hover, "<ui.replay.column.heals_no_repair_tooltip>");
}

// Withholding covers the damage and hits columns in the loop. Experience, spotting damage, kills
// and heals keep their values on the same row.
TEST(CellLines, AnotherPlayersTestShipIsWithheldUnlessHiddenValuesShow) {
  PlayerRow row = full_row();
  row.is_test_ship = true;
  for (const K kind : {K::ObservedDamage, K::ActualDamage, K::ReceivedDamage, K::PotentialDamage, K::Hits}) {
    EXPECT_EQ(text_of(kind, row), "<ui.replay.nda>") << static_cast<int>(kind);
    // This proves just that the placeholder is gone; the values themselves are not compared here.
    EXPECT_NE(text_of(kind, row, true), "<ui.replay.nda>") << static_cast<int>(kind);
  }
  EXPECT_EQ(text_of(K::BaseXp, row), "1,200");
  EXPECT_EQ(text_of(K::RawXp, row), "900");
  EXPECT_EQ(text_of(K::SpottingDamage, row), "7,000");
  EXPECT_EQ(text_of(K::Kills, row), "2");
  EXPECT_EQ(text_of(K::Heals, row), "3");

  // The recording player's own test ship shows, unless the user hid it.
  row.relation = 0;
  // is_test_ship is still true here, so the relation alone, changed from 1 to 0, brings the value
  // back.
  EXPECT_EQ(text_of(K::ActualDamage, row), "54,321");
  row.values_hidden = true;
  EXPECT_EQ(text_of(K::ActualDamage, row), "<ui.replay.nda>");
}

// Unlike the damage columns, a withheld rating gives the same dash as a missing one, not the nda
// text.
TEST(CellLines, WithheldRatingShowsADash) {
  PlayerRow row = full_row();
  row.personal_rating = 1234.4;
  row.personal_rating_band = 4;
  const MainLine shown = main_line(K::PersonalRating, row, false, true, key_text);
  EXPECT_EQ(shown.text, "1234");
  EXPECT_EQ(shown.band, 4);
  // The hover is the name of band 4, taken from the band and not from the number.
  EXPECT_EQ(shown.hover, "Very Good");
  row.is_test_ship = true;
  EXPECT_EQ(text_of(K::PersonalRating, row), "-");
  EXPECT_EQ(text_of(K::PersonalRating, row, true), "1234");
}

TEST(CellLines, ColoursAndHovers) {
  PlayerRow row = full_row();
  row.relation = 2;
  const Rgba enemy_dark{234, 112, 120};
  EXPECT_EQ(main_line(K::BaseXp, row, false, true, key_text).colour, enemy_dark);
  EXPECT_EQ(main_line(K::ActualDamage, row, false, true, key_text).colour, enemy_dark);
  EXPECT_EQ(main_line(K::Hits, row, false, true, key_text).colour, enemy_dark);
  // No colour means that main_line leaves the choice to its caller; these two columns do not take
  // the side's colour.
  EXPECT_EQ(main_line(K::RawXp, row, false, true, key_text).colour, std::nullopt);
  EXPECT_EQ(main_line(K::SpottingDamage, row, false, true, key_text).colour, std::nullopt);

  row.hits_tooltip = TooltipText{"AP : 10"};
  const MainLine hits = main_line(K::Hits, row, false, true, key_text);
  EXPECT_EQ(hits.hover, "AP : 10");
  EXPECT_TRUE(hits.monospace_hover);

  EXPECT_EQ(main_line(K::ActualDamage, row, false, true, key_text).list_hover, ListHover::None);
  // A default-constructed value is enough to switch the list on. The column then decides which
  // list it is: damage dealt or damage received.
  row.damage_interactions.emplace();
  EXPECT_EQ(main_line(K::ActualDamage, row, false, true, key_text).list_hover, ListHover::Dealt);
  EXPECT_EQ(main_line(K::ReceivedDamage, row, false, true, key_text).list_hover, ListHover::Received);
}

TEST(CellLines, SkillsCell) {
  PlayerRow row = full_row();
  row.relation = 2;
  // An enemy's skills stay hidden while show_hidden is false, although the row has build info and
  // a summary text.
  EXPECT_EQ(text_of(K::Skills, row), "-");
  const MainLine shown = main_line(K::Skills, row, true, false, key_text);
  EXPECT_EQ(shown.text, "19/21");
  EXPECT_EQ(shown.colour, (Rgba{12, 80, 39}));

  row.relation = 1;
  // The summary text is still "19/21", so has_build_info takes precedence over it. The row is a
  // teammate's again, which rules out the enemy dash tested above.
  row.has_build_info = false;
  const MainLine unseen = main_line(K::Skills, row, false, false, key_text);
  EXPECT_EQ(unseen.text, "\xEE\xB9\x84 -");
  EXPECT_EQ(unseen.colour, (Rgba{96, 17, 24}));
  EXPECT_EQ(unseen.hover, "<ui.replay.build.not_spotted>");
}

TEST(CellLines, NumberTexts) {
  EXPECT_EQ(distance_text(12.5), "12.50km");
  EXPECT_EQ(distance_text(0.004), "0.00km");
  EXPECT_EQ(whole_number_text(1234.4), "1234");
  // A half rounds up: rounding to the nearest even number would give 1234 here.
  EXPECT_EQ(whole_number_text(1234.5), "1235");
  EXPECT_EQ(clock_text(5), "0:05");
  // Minutes are not padded but seconds are: 600 seconds is 10 minutes and "00", while 5 seconds
  // above becomes "0:05".
  EXPECT_EQ(clock_text(600), "10:00");
  EXPECT_EQ(band_name(7), "Super Unicum");
  // A band without a name gives an empty text and no colour, so callers need no range check of
  // their own.
  EXPECT_EQ(band_name(255), "");
  EXPECT_EQ(band_colour(255, true), std::nullopt);
}

TEST(CellLines, ConnectionMarker) {
  using krev_replays::analyzer::ConnectionChange;
  using krev_replays::analyzer::ConnectionChangeKind;
  // With no changes recorded, the flag alone decides: false gives the "never connected" text, true
  // gives no hover at all.
  EXPECT_EQ(connection_hover({}, false, key_text), "<ui.replay.player.never_connected>");
  EXPECT_EQ(connection_hover({}, true, key_text), std::nullopt);

  const std::vector<ConnectionChange> left_and_back = {{{120, 0}, ConnectionChangeKind::Disconnected, false},
                                                       {{150, 0}, ConnectionChangeKind::Connected, false}};
  // Changes are joined in list order with times as minutes and seconds: 120 becomes 2:00 and 150
  // becomes 2:30.
  EXPECT_EQ(connection_hover(left_and_back, true, key_text), "Player disconnected @ 2:00, connected @ 2:30");

  // Leaving because the ship sank needs no marker.
  const std::vector<ConnectionChange> sunk = {{{5, 0}, ConnectionChangeKind::Connected, false},
                                              {{190, 0}, ConnectionChangeKind::Disconnected, true}};
  // The first connection at 5 seconds is not worth a marker either, so nothing remains to report.
  EXPECT_EQ(connection_hover(sunk, true, key_text), std::nullopt);
}

TEST(CellLines, NameCellColoursAndClan) {
  report_texts::Visuals visuals;
  visuals.dark_mode = true;
  PlayerRow row = full_row();
  row.clan_tag = "ABC";
  // The colour is packed with red in the highest byte: 0x10ff20 unpacks to 0x10, 0xff, 0x20.
  row.clan_color = 0x10ff20;
  row.row_prefix_text = "(A)";
  NameCell cell = name_cell(row, visuals, key_text);
  // Fatal on purpose, because the lines below dereference the clan.
  ASSERT_TRUE(cell.clan);
  EXPECT_EQ(cell.clan->text, "[ABC]");
  EXPECT_EQ(cell.clan->color, (Rgba{0x10, 0xff, 0x20}));
  EXPECT_EQ(cell.name.color, (Rgba{111, 217, 138}));
  EXPECT_EQ(cell.prefix, "(A)");
  EXPECT_FALSE(cell.class_icon);

  row.name_marked = true;
  // Zero stands for no clan colour. The clan then takes the side's colour even though the marked
  // name has a colour of its own.
  row.clan_color = 0;
  cell = name_cell(row, visuals, key_text);
  EXPECT_EQ(cell.name.color, (Rgba{240, 155, 192}));
  EXPECT_EQ(cell.clan->color, (Rgba{111, 217, 138}));  // no clan colour: the side's

  // A clan colour too dark for the panel is lifted until it reads.
  const Rgba dark_blue = readable_on(Rgba{0, 0, 40}, visuals.panel_fill);
  // Checks that the colour was changed, not which colour came out.
  EXPECT_NE(dark_blue, (Rgba{0, 0, 40}));
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_table
