// The battle summary line: its labels and the team damage totals.
#include "quillhaven/ui/inspector/results_table/summary_line.hpp"

#include "krev_battle_world/report/battle_report.hpp"

#include <gtest/gtest.h>

namespace quillhaven::ui::inspector::results_table {
namespace {

using report_texts::Rgba;

// Sets only the two fields the totals read here and leaves the rest at their defaults; a nullopt
// damage means the row has no damage value to add.
task::replay_parser::PlayerRow damage_row(std::uint8_t relation, std::optional<std::uint64_t> damage) {
  task::replay_parser::PlayerRow row;
  row.relation = relation;
  row.damage = damage;
  return row;
}

TEST(SummaryLine, TeamDamageRunsPerLocale) {
  const auto fr = team_damage_runs({1234567, 89}, "fr_FR", true, "Team Damage: ");
  ASSERT_EQ(fr.size(), 5u);
  EXPECT_EQ(fr[0], (SummaryRun{"Team Damage: ", std::nullopt}));
  EXPECT_EQ(fr[1], (SummaryRun{"1 234 567", Rgba{111, 217, 138}}));
  EXPECT_EQ(fr[2], (SummaryRun{" : ", std::nullopt}));
  EXPECT_EQ(fr[3], (SummaryRun{"89", Rgba{234, 112, 120}}));
  // The closing run is the sum of both teams: 1234567 + 89 = 1234656.
  EXPECT_EQ(fr[4], (SummaryRun{" (1 234 656)", std::nullopt}));

  // Without a locale the digits are grouped with commas, and false in place of true selects the
  // darker pair of colours.
  const auto en = team_damage_runs({1234567, 89}, std::nullopt, false, "T");
  EXPECT_EQ(en[1], (SummaryRun{"1,234,567", Rgba{12, 80, 39}}));
  EXPECT_EQ(en[3].colour, (Rgba{96, 17, 24}));
  EXPECT_EQ(en[4].text, " (1,234,656)");

  // Empty totals still give all the runs, with zeros, so the indexes used below stay valid.
  const auto none = team_damage_runs({}, "de", true, "T");
  EXPECT_EQ(none[1].text, "0");
  EXPECT_EQ(none[3].text, "0");
  EXPECT_EQ(none[4].text, " (0)");
}

TEST(SummaryLine, TotalsLeaveWithheldRowsOut) {
  task::replay_parser::BattleDisplayReport report;
  // Relations 0, 1 and 3 count as allies, 1000 + 200 + 30 = 1230, and relation 2 as enemies. The
  // enemy row without damage adds nothing, so that side stays at 4000.
  report.player_rows = {damage_row(0, 1000), damage_row(1, 200), damage_row(3, 30), damage_row(2, 4000),
                        damage_row(2, std::nullopt)};
  // An ally row flagged as a test ship is withheld: its 50000 must not show up in the 1230 below.
  auto secret = damage_row(1, 50000);
  secret.is_test_ship = true;
  report.player_rows.push_back(secret);
  TeamDamage totals = team_damage(report);
  EXPECT_EQ(totals.allies, 1230u);
  EXPECT_EQ(totals.enemies, 4000u);

  report.player_rows[0].values_hidden = true;  // the user hid his own values
  // Row 0 held 1000 of the 1230, so 230 remain.
  EXPECT_EQ(team_damage(report).allies, 230u);

  report.debug_mode = true;  // hidden values shown: everything counts
  totals = team_damage(report);
  // 1000 + 200 + 30 + 50000: debug mode brings back both the hidden row and the test ship.
  EXPECT_EQ(totals.allies, 51230u);
}

TEST(SummaryLine, Labels) {
  // An empty clan tag yields no label and no separator of its own. The version drops its fourth
  // number, and a separator also follows the last label.
  SummaryInputs inputs{"Alpha", "", "Random Battle", krev_core::GameVersion{0, 13, 2, 1}, "Domination", "Ocean"};
  EXPECT_EQ(summary_labels(inputs),
            (std::vector<std::string>{"Alpha", "\xC2\xB7", "Random Battle", "\xC2\xB7", "0.13.2", "\xC2\xB7",
                                      "Domination", "\xC2\xB7", "Ocean", "\xC2\xB7"}));
  inputs.clan_tag = "ABC";
  EXPECT_EQ(summary_labels(inputs).front(), "[ABC]");
}

TEST(SummaryLine, BattleTypeThroughGameTexts) {
  krev_battle_world::report::BattleReport report;
  report.game_type = dovuzeruro::rpc::GameType::from_str("RandomBattle");
  report.game_version = {0, 13, 2, 99};
  // Returns names it does not know unchanged, so a battle type without a text appears under its
  // raw name.
  const GameText game_text = [](std::string_view name) {
    return name == "RandomBattle" ? std::string("Random Battle") : std::string(name);
  };
  EXPECT_EQ(summary_inputs(report, game_text).battle_type, "Random Battle");
  report.game_type = dovuzeruro::rpc::GameType::from_str("FancyNewBattle");
  EXPECT_EQ(summary_inputs(report, game_text).battle_type, "FancyNewBattle");
  EXPECT_EQ(summary_inputs(report, {}).player_name, "");  // no recording player record
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_table
