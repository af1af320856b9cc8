/*
 * Pins down the clan trajectory module's readable output: the French wording of extraction errors,
 * the debug form of sending errors, and the JSON record built for a tracked ship. The text cases
 * build an error value and compare whole strings, so a change of one character fails. The record
 * case fills ships by hand, passes them to clan_trajectory_records and reads the result both as
 * raw text and as parsed JSON.
 */
#include "quillhaven/integrations/clan_trajectories/clan_trajectories.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace quillhaven::integrations::clan_trajectories;
using Extract = ClanTrajectoryExtractError;
using Send = ClanTrajectorySendError;

TEST(ClanTrajectoryTexts, ExtractErrorsDisplayTheirFrenchTexts) {
  const std::vector<std::pair<Extract, std::string>> cases = {
      {{Extract::MapSettingsMissing{"42_Neighbors"}}, "space.settings de la carte 42_Neighbors introuvable"},
      {{Extract::ReplayUnreadable{""}}, "lecture du replay impossible : "},
      {{Extract::ReplayUnreadable{"io"}}, "lecture du replay impossible : io"},
      {{Extract::BattleStartMissing{}}, "debut de bataille introuvable (replay trop ancien ou incomplet)"},
      {{Extract::ArenaIdMissing{}}, "arena_id introuvable"},
      {{Extract::NoPlayerDecoded{}}, "aucun joueur decode"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.to_string(), text);
  // The outer texts place the battle id or replay name in a fixed sentence and append the error's
  // own to_string text.
  EXPECT_EQ(match_not_extracted_text("7", {Extract::ArenaIdMissing{}}),
            "trajectoires clan : partie 7 non extraite : arena_id introuvable");
  EXPECT_EQ(replay_not_extracted_text("a.krevreplay", {Extract::NoPlayerDecoded{}}),
            "trajectoires clan : a.krevreplay non extrait : aucun joueur decode");
}

TEST(ClanTrajectoryTexts, SendErrorsPrintTheirDebugForm) {
  EXPECT_EQ(Send{Send::PerspectiveNotInClan{}}.debug_string(), "PerspectiveNotInClan");
  EXPECT_EQ(Send{Send::NoPerspective{}}.debug_string(), "NoPerspective");
  EXPECT_EQ(Send{Send::NoPerspective{}}.debug_string(true), "NoPerspective");
  const Send malformed{Send::Malformed{"bad \"id\"\\x\n"}};
  EXPECT_EQ(malformed.debug_string(), R"(Malformed("bad \"id\"\\x\n"))");
  // The pretty form puts the detail on its own line, with four spaces before it and a comma after
  // it. The detail's own line break stays escaped, so only the layout adds real ones.
  EXPECT_EQ(malformed.debug_string(true), "Malformed(\n    \"bad \\\"id\\\"\\\\x\\n\",\n)");
  EXPECT_EQ(match_not_sent_text("9", Send{Send::PerspectiveNotInClan{}}),
            "trajectoires clan : partie 9 non envoyee : PerspectiveNotInClan");
}

TEST(ClanTrajectoryRecords, OrderedKeysRoundedValuesAndNulls) {
  TrackedShip seen;
  seen.entity = 20;
  seen.team = -1;
  seen.in_clan = true;
  seen.player = "Skipper";
  seen.ship_id = 4181;
  seen.name = "Yamato";
  seen.class_text = "Battleship";
  seen.tier = 10;
  seen.death_time = 612.345;
  seen.living_samples = 2;
  // JSON has no infinity or NaN, so such a number must come out as null. The second position is
  // still kept and counted.
  seen.positions = {{1.26, 0.123456, -0.99999}, {2.0, std::numeric_limits<double>::infinity(), 3}};
  TrackedShip ghost;
  ghost.entity = 3;
  ghost.death_time = std::numeric_limits<double>::quiet_NaN();

  // Entity 20 goes in before entity 3, yet the record of 3 comes back first.
  const auto records = clan_trajectory_records({seen, ghost});
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].dump(),
            R"({"entite":3,"equipe":0,"clan_qrv":false,"joueur":null,"ship_id":0,"navire":"","classe":"","tier":0,)"
            R"("mort_t":null,"vu":0.0,"echantillons_vivant":0,"trajectoire":[]})");
  // Parsing into nlohmann::json sorts the keys, so it serves for values only; the key order is
  // read from records[1] itself.
  const auto parsed = nlohmann::json::parse(records[1].dump());
  EXPECT_EQ(parsed["entite"], 20);
  EXPECT_EQ(parsed["equipe"], -1);
  EXPECT_EQ(parsed["joueur"], "Skipper");
  EXPECT_DOUBLE_EQ(parsed["mort_t"].get<double>(), 612.3);
  EXPECT_DOUBLE_EQ(parsed["vu"].get<double>(), 1.0) << "seen in every living sample";
  EXPECT_EQ(parsed["trajectoire"][0], nlohmann::json::parse("[1.3, 0.1235, -1.0]"));
  EXPECT_TRUE(parsed["trajectoire"][1][1].is_null());
  std::vector<std::string> keys;
  for (auto it = records[1].begin(); it != records[1].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"entite", "equipe", "clan_qrv", "joueur", "ship_id", "navire", "classe",
                                            "tier", "mort_t", "vu", "echantillons_vivant", "trajectoire"}));

  TrackedShip third = seen;
  // One position over three living samples gives 1/3, rounded to four decimals as 0.3333. The
  // ghost above has no living sample and gets 0.0 instead of a division by zero.
  third.living_samples = 3;
  third.positions.resize(1);
  EXPECT_DOUBLE_EQ(clan_trajectory_records({third})[0]["vu"].get<double>(), 0.3333);
}

}  // namespace
