/*
 * Checks the step from a battle report row to the DisplayRow that the export builder takes, then
 * passes the result through build_replay_export to show that the two fit together. Figures missing
 * from the report stay empty in the DisplayRow, and the builder decides what to put in their
 * place.
 */
#include <gtest/gtest.h>

#include "quillhaven_viewmodel/replay_export/from_results.hpp"

using namespace quillhaven_viewmodel::replay_export;
namespace br = krev_replay_insights::battle_report;

TEST(ExportFromResults, ResultRowBecomesADisplayRow) {
  br::PlayerResultRow row;
  row.account_id = 42;
  row.is_self = true;
  row.relation = 0;
  row.ship_name = "Farragut";
  row.species = Species::Destroyer;
  row.ship_tier = 8;
  row.survival = br::ShipSurvival::Destroyed;
  row.observed_damage = 900;
  row.observed_kills = 1;
  row.observed_spotting_damage = 77;
  row.skill_points_allocated = 21;
  row.achievements = {{"First Blood", "", "", "FIRST_BLOOD", 1}};
  row.ribbons = {{"RIBBON_FRAG", {"Destroyed", "", "frag", false}, 2}};
  br::ServerResults server;
  server.exp = 1200;
  server.damage = 5000;
  server.named_damage.damage_main_ap = 3000;
  server.named_damage.damage_flood = 200;
  server.hits_atba_cs_manual = 4;
  server.ships_killed = 1;
  // operator[] creates the entry for -5 on first use, and the next line fills in the same one. The
  // negative id has to survive as a key.
  server.interactions[-5].damage_dealt = 10;
  server.interactions[-5].damage_received_inverse_percentage = 0.5;
  row.server_results = server;

  // The second argument adds what the report row lacks: rating 1500 with band 3, a build and 600
  // seconds lived.
  auto display = display_row_from_result_row(row, {std::pair{1500.0, std::uint8_t{3}}, TranslatedBuild{}, 600});
  EXPECT_TRUE(display.is_self);
  EXPECT_EQ(display.survived, false);
  EXPECT_EQ(display.species, Species::Destroyer);
  EXPECT_EQ(display.skills.skill_points, 21u);
  // The key, the display name and the count of 2 are kept; the ribbon's other fields are dropped.
  EXPECT_EQ(display.ribbons, (std::vector<RibbonCount>{{"RIBBON_FRAG", "Destroyed", 2}}));
  EXPECT_EQ(display.achievements, (std::vector<AchievementCount>{{"First Blood", 1}}));
  EXPECT_EQ(display.personal_rating_band, 3);
  EXPECT_EQ(display.time_lived_secs, 600u);
  ASSERT_TRUE(display.server_results);
  EXPECT_EQ(display.server_results->damage_details.ap, 3000u);
  EXPECT_EQ(display.server_results->damage_details.flooding, 200u);
  EXPECT_EQ(display.server_results->hits_details.sap_secondaries_manual, 4u);
  EXPECT_EQ(display.server_results->damage_interactions.at(-5).damage_received_inverse_percentage, 0.5);
  // Empty, not 0: a zero would look like a real figure and keep the builder from using the
  // observed 77.
  EXPECT_EQ(display.server_results->spotting_damage, std::nullopt);

  // Through the builder: the server results lack a spotting figure, so the recording player's observed one is used.
  BattlePlayer player;
  player.name = "me";
  auto record = build_replay_export({}, {display}, {player}, {}, true);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->vehicles[0].server_results->spotting_damage, 77u);
  EXPECT_EQ(record->vehicles[0].server_results->xp, 1200);
  // A count the report never set comes out of the builder as 0.
  EXPECT_EQ(record->vehicles[0].server_results->fires_dealt, 0u);
  EXPECT_EQ(record->vehicles[0].personal_rating_category, "Good");

  row.survival = br::ShipSurvival::Unknown;
  row.server_results.reset();
  // Called without the extras. Unknown survival must stay empty instead of turning into false,
  // which would claim the ship was destroyed.
  display = display_row_from_result_row(row);
  EXPECT_EQ(display.survived, std::nullopt);
  EXPECT_FALSE(display.server_results || display.personal_rating_band);
}
