// Which section a cell of an open row shows, when it is withheld, and the damage lists per other player.
#include "fixtures.hpp"

#include "../../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

namespace quillhaven::ui::inspector::results_details {
namespace {

using namespace testing;
using krev_replay_insights::battle_report::InteractionRecord;

class PlayerDetails : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    report.player_rows = {row(10, "Self", 0, "Alpha"), row(20, "Ally", 1, "Bravo"), row(30, "Enemy", 2, "Charlie"),
                          row(40, "Other", 2, "Delta")};
    report.player_rows[1].clan_tag = "CLN";
    report.player_rows[1].clan_color = 0x123456;
    for (PlayerRow& r : report.player_rows) {
      r.damage_tooltip = task::replay_parser::TooltipText{"AP : 1,000"};
      r.potential_tooltip = task::replay_parser::TooltipText{"potential"};
      r.hits_tooltip = task::replay_parser::TooltipText{"hits"};
      r.spotting_tooltip = task::replay_parser::TooltipText{"spotting"};
    }
  }

  static InteractionRecord exchange(std::uint64_t dealt, std::uint64_t received, double share = 0) {
    InteractionRecord out;
    out.damage_dealt = dealt;
    out.damage_received = received;
    out.damage_dealt_percentage = share;
    out.damage_dealt_inverse_percentage = share * 2;
    return out;
  }

  BattleDisplayReport report;
};

TEST_F(PlayerDetails, SectionPerColumnKindAndWithheldRule) {
  using K = ResultsColumn;
  const auto kind = [&](const PlayerRow& r, K column) { return detail_choice(r, report, column).kind; };
  const PlayerRow& self = report.player_rows[0];
  PlayerRow enemy = report.player_rows[2];

  for (const K column : {K::Actions, K::ShipName, K::PersonalRating, K::BaseXp, K::RawXp, K::Kills, K::ObservedDamage,
                         K::Heals, K::DistanceTraveled, K::TimeLived}) {
    EXPECT_EQ(kind(self, column), DetailKind::None) << int(column);
  }
  EXPECT_EQ(kind(self, K::PlayerName), DetailKind::Performance);
  EXPECT_EQ(kind(self, K::Skills), DetailKind::ShipBuild);
  EXPECT_EQ(kind(report.player_rows[1], K::Skills), DetailKind::ShipBuild);
  EXPECT_EQ(kind(self, K::ActualDamage), DetailKind::DamageDealt);
  EXPECT_EQ(kind(self, K::ReceivedDamage), DetailKind::None);  // neither a breakdown nor interactions
  EXPECT_EQ(detail_choice(self, report, K::Hits), (DetailChoice{DetailKind::Label, "hits"}));

  // An enemy's build shows only in debug mode or with other recordings of the battle.
  EXPECT_EQ(kind(enemy, K::Skills), DetailKind::None);
  report.has_other_perspectives = true;
  EXPECT_EQ(kind(enemy, K::Skills), DetailKind::ShipBuild);
  report.has_other_perspectives = false;

  // Another player's test ship: numbers withheld, the spotting breakdown still shown.
  enemy.is_test_ship = true;
  for (const K column : {K::ActualDamage, K::ReceivedDamage, K::PotentialDamage, K::Hits}) {
    EXPECT_EQ(detail_choice(enemy, report, column), (DetailChoice{DetailKind::Nda, t("ui.replay.nda")})) << int(column);
  }
  EXPECT_EQ(detail_choice(enemy, report, K::SpottingDamage).text, "spotting");
  // Own test ship: shown unless hidden by the user; hidden values shown in debug mode.
  PlayerRow own = self;
  own.is_test_ship = true;
  EXPECT_EQ(kind(own, K::Hits), DetailKind::Label);
  own.values_hidden = true;
  EXPECT_EQ(kind(own, K::Hits), DetailKind::Nda);
  report.debug_mode = true;
  EXPECT_EQ(kind(own, K::Hits), DetailKind::Label);
  EXPECT_EQ(kind(enemy, K::ActualDamage), DetailKind::DamageDealt);
  EXPECT_EQ(kind(enemy, K::Skills), DetailKind::ShipBuild);
}

TEST_F(PlayerDetails, DamageListsLargestFirstWithTheirShares) {
  PlayerRow& self = report.player_rows[0];
  self.damage_interactions.emplace();
  (*self.damage_interactions)[20] = exchange(500, 0, 25);
  (*self.damage_interactions)[30] = exchange(900, 100, 50);
  (*self.damage_interactions)[40] = exchange(500, 300, 25);  // ties with 20: map order stays
  (*self.damage_interactions)[99] = exchange(5000, 5000);    // no such player in the battle
  (*self.damage_interactions)[50] = exchange(0, 0);

  const DamageList dealt = damage_list_model(report, self, false, false, true);
  EXPECT_EQ(dealt.breakdown, "AP : 1,000");
  EXPECT_TRUE(dealt.separator);
  ASSERT_EQ(dealt.lines.size(), 3u);
  EXPECT_EQ(dealt.lines[0].text, "Charlie: 900 (50%)");
  EXPECT_EQ(dealt.lines[1].text, "Bravo: 500 (25%)");
  EXPECT_EQ(dealt.lines[2].text, "Delta: 500 (25%)");
  EXPECT_EQ(dealt.lines[1].clan_tag, "[CLN]");
  EXPECT_EQ(dealt.lines[1].clan_rgb, 0x123456u);
  EXPECT_EQ(dealt.lines[1].name, "Ally");
  EXPECT_FALSE(dealt.lines[0].clan_tag);

  // Alt switches every line to the second share.
  const DamageList alt = damage_list_model(report, self, false, true, true);
  EXPECT_EQ(alt.lines[0].text, "Charlie: 900 (100%)");

  // Received: only the players that did damage, by what they did.
  self.received_tooltip.reset();
  const DamageList received = damage_list_model(report, self, true, false, true);
  EXPECT_FALSE(received.breakdown);
  EXPECT_FALSE(received.separator);
  ASSERT_EQ(received.lines.size(), 2u);
  EXPECT_TRUE(received.lines[0].text.starts_with("Delta: 300")) << received.lines[0].text;
  EXPECT_TRUE(received.lines[1].text.starts_with("Charlie: 100"));

  // Without interactions: the breakdown alone, no separator.
  const DamageList bare = damage_list_model(report, report.player_rows[1], false, false, true);
  EXPECT_EQ(bare.breakdown, "AP : 1,000");
  EXPECT_FALSE(bare.separator);
  EXPECT_TRUE(bare.lines.empty());
}

// A closed row shows only main lines; while it closes the sections stay until the value reaches 0.
TEST_F(PlayerDetails, SectionsGrowOnlyWhileTheRowIsOpen) {
  qh_test::HeadlessImGui gui;
  const DetailPorts ports;
  const auto height = [&](ResultsColumn column, float expansion) {
    float grown = 0;
    gui.frame([&] {
      qh_test::in_plain_window([&] {
        const float before = ImGui::GetCursorPosY();
        draw_player_detail_section(report.player_rows[0], report, column, expansion, ports);
        grown = ImGui::GetCursorPosY() - before;
      });
    });
    return grown;
  };
  const auto hits = ResultsColumn::Hits;
  const auto kills = ResultsColumn::Kills;
  const auto damage = ResultsColumn::ActualDamage;
  EXPECT_EQ(height(hits, 0.0F), 0.0F);
  EXPECT_GT(height(hits, 0.05F), 0.0F);
  EXPECT_GT(height(damage, 1.0F), 0.0F);
  EXPECT_EQ(height(kills, 1.0F), 0.0F);
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_details
