// The export record of a parsed sample replay: both reports are required, and the export's redaction applies
// unless everything is kept.

#include "quillhaven/replay_export/from_parsed_replay.hpp"

#include "../replay_parser/sample_build.hpp"
#include "krev_battle_world/report/battle_report.hpp"

#include <gtest/gtest.h>

namespace quillhaven::replay_export {
namespace {

using replay_parser::testing::FakeSession;
using replay_parser::testing::open_sample;
using replay_parser::testing::sample_build_text;

// Throws where a test would use ASSERT_TRUE, because gtest's fatal assertions need a function
// returning void and this one returns the replay. Gtest reports the exception as a failure of the
// calling test.
replay_parser::SharedReplay parsed_sample() {
  FakeSession session;
  auto replay = open_sample(0);
  if (!replay_parser::parse_and_build_report(*replay, sample_build_text(), session)) {
    throw std::runtime_error("the sample replay did not parse");
  }
  return replay;
}

TEST(ExportFromParsedReplay, NeedsBothReports) {
  auto replay = parsed_sample();
  // This second owner keeps the battle report alive through the reset, so it can be put back for
  // the other half of the test.
  const auto battle_report = replay->battle_report;
  replay->battle_report.reset();
  const auto without_battle = from_parsed_replay(*replay, true);
  ASSERT_FALSE(without_battle);
  EXPECT_EQ(without_battle.error(), "no battle report for replay?");

  // With the battle report back, the display report is the one thing missing, so the error below
  // has to come from its own check and not from the battle check again.
  replay->battle_report = battle_report;
  replay->display_report.reset();
  const auto without_display = from_parsed_replay(*replay, true);
  ASSERT_FALSE(without_display);
  EXPECT_EQ(without_display.error(), "no UI report for replay?");
}

TEST(ExportFromParsedReplay, CarriesTheBattleAndRedactsEnemiesUnlessEverythingIsKept) {
  const auto replay = parsed_sample();
  const auto full = from_parsed_replay(*replay, true);
  ASSERT_TRUE(full) << full.error();
  const auto& report = *replay->battle_report;
  const auto& display = *replay->display_report;
  // Fatal, since the loop below uses one index for both lists: vehicle i has to be player i.
  ASSERT_EQ(full->vehicles.size(), report.players.size());
  EXPECT_EQ(full->metadata.map, display.results.map_name);
  EXPECT_EQ(full->metadata.version, report.game_version);
  EXPECT_EQ(full->metadata.timestamp, display.timestamp);
  ASSERT_TRUE(full->metadata.battle_result);
  EXPECT_EQ(full->game_chat.size(), report.game_chat.size());

  bool saw_enemy = false;
  std::size_t configs = 0;
  for (std::size_t i = 0; i < full->vehicles.size(); ++i) {
    const auto& vehicle = full->vehicles[i];
    const auto& player = report.players[i]->initial_state();
    EXPECT_EQ(vehicle.player.name, player.username);
    // Relations 0 and 1 count as the own side; a relation of 2 makes the vehicle an enemy.
    EXPECT_EQ(vehicle.is_enemy, report.players[i]->relation() > 1);
    EXPECT_EQ(vehicle.raw_config.has_value(), player.ship_config_dump().has_value());
    EXPECT_TRUE(vehicle.skill_meta_info);
    saw_enemy = saw_enemy || vehicle.is_enemy;
    configs += vehicle.raw_config ? 1 : 0;
  }
  // Without an enemy the redaction branch below would never run, and the test would pass without
  // checking it.
  ASSERT_TRUE(saw_enemy);
  // A vehicle with no configuration would look redacted in the second export, so each one must
  // have it in the full export first.
  ASSERT_EQ(configs, full->vehicles.size()) << "every sample player carries its ship configuration";

  const auto redacted = from_parsed_replay(*replay, false);
  ASSERT_TRUE(redacted) << redacted.error();
  ASSERT_EQ(redacted->vehicles.size(), full->vehicles.size());
  for (std::size_t i = 0; i < redacted->vehicles.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& vehicle = redacted->vehicles[i];
    // Redaction empties fields but leaves the vehicle in the list, which is why index i still
    // finds its counterpart in the full export.
    if (vehicle.is_enemy) {
      EXPECT_FALSE(vehicle.raw_config);
      EXPECT_FALSE(vehicle.translated_build);
      EXPECT_FALSE(vehicle.skill_meta_info);
    } else {
      EXPECT_EQ(vehicle.raw_config, full->vehicles[i].raw_config);
      EXPECT_EQ(vehicle.skill_meta_info, full->vehicles[i].skill_meta_info);
    }
  }
}

}  // namespace
}  // namespace quillhaven::replay_export
