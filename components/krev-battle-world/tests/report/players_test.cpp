// Tests of the report's player copies and their battle summaries.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report_fixture.hpp"

namespace report_test {
namespace {

using bw::report::battle_summary;
using bw::report::JsonValue;

// Checks the player copies held by a report and the battle summary attached to them: who gets one,
// and how damage, kills, death, captain and published results reach it. The tests fill the world,
// build a report and look a vehicle up in it through this helper. Its null result means either
// that the roster has no such vehicle or that the player has no summary. The summary belongs to
// the report's player, so it is read while that report is alive and looked up again after a
// rebuild.
const bw::report::PlayerBattleSummary* summary_of(const BattleReport& r, std::uint32_t vehicle) {
  const auto player = r.player_for_vehicle(EntityId(vehicle));
  return player ? battle_summary(*player) : nullptr;
}

// The entry is keyed by weapon and category, so setting the same category again replaces its
// amount, while other categories stay in place.
void set_stat(bw::ComponentWorld& world, dovuzeruro::rpc::DamageStatCategory category, double amount) {
  const auto weapon = dovuzeruro::rpc::DamageStatWeapon::from_str("MAIN_HE");
  world.res_mut<bw::SelfPlayerStats>().damage_stats[{weapon, category}] = {weapon, category, 1, amount};
}

// Vehicles 20, 30 and 40 lack a state in three different ways: no entity, a despawned entity, and
// an entity without the component. Each must stay in the roster and merely go without a summary.
TEST_F(ReportTest, PlayersWithoutAVehicleStateKeepTheirPlaceWithoutASummary) {
  add_sailing_player({.vehicle = 10, .account = 1, .relation = 0});
  add_player({.vehicle = 20, .account = 2});  // its ship never appeared
  add_player({.vehicle = 30, .account = 3});
  world().despawn(vehicle_entity(30));  // indexed, but gone
  add_player({.vehicle = 40, .account = 4});
  vehicle_entity(40);  // an entity without a VehicleState
  const auto r = report();
  ASSERT_EQ(r.players.size(), 4U);
  ASSERT_NE(summary_of(r, 10), nullptr);
  EXPECT_EQ(summary_of(r, 10)->entity_id, EntityId(10));
  EXPECT_EQ(summary_of(r, 20), nullptr);
  EXPECT_EQ(summary_of(r, 30), nullptr);
  EXPECT_EQ(summary_of(r, 40), nullptr);
}

// The summary is attached to the copy, never to the world's player. The differing pointers and the
// world player's empty summary show that building a report does not alter the roster it reads.
TEST_F(ReportTest, CopiesArePlayersOfTheReportNotOfTheWorld) {
  const auto world_player = add_sailing_player({.vehicle = 10, .account = 1, .relation = 0}, 4321);
  const auto r = report();
  ASSERT_EQ(r.players.size(), 1U);
  EXPECT_NE(r.players[0], world_player);
  EXPECT_EQ(r.players[0]->initial_state(), world_player->initial_state());
  EXPECT_FALSE(world_player->summary().has_value());
  EXPECT_EQ(battle_summary(*world_player), nullptr);
  EXPECT_EQ(summary_of(r, 10)->vehicle_state.props.health, 4321);
}

// Observed damage is the sum of the log entries under the ship's own id: 100.5 + 0.25 = 100.75 for
// ship 10 and 1000 + 234 = 1234 for ship 20. The id inside an entry earns that ship nothing.
TEST_F(ReportTest, DamageIsObservedExceptForTheRecordingPlayersStatistics) {
  add_sailing_player({.vehicle = 10, .account = 1, .relation = 0});
  add_sailing_player({.vehicle = 20, .account = 2});
  add_sailing_player({.vehicle = 30, .account = 3});
  auto& log = world().res_mut<bw::DamageOnShipLog>();
  log[EntityId(10)] = {{100.5F, EntityId(20), 3}, {0.25F, EntityId(20), 4}};
  log[EntityId(20)] = {{1000, EntityId(10), 5}, {234, EntityId(10), 6}};

  auto r = report();
  EXPECT_EQ(summary_of(r, 10)->damage, 100.75);  // no statistics: observed
  EXPECT_EQ(summary_of(r, 20)->damage, 1234);
  EXPECT_EQ(summary_of(r, 30)->damage, 0);  // named in no entry

  // ENEMY replaces the observed 100.75 and ALLY is not added to it, so the result is 5000 and not
  // 5700.
  set_stat(world(), dovuzeruro::rpc::DamageStatCategory::ENEMY, 5000);
  set_stat(world(), dovuzeruro::rpc::DamageStatCategory::ALLY, 700);
  r = report();
  EXPECT_EQ(summary_of(r, 10)->damage, 5000);  // the statistics' ENEMY total, not what was observed
  EXPECT_EQ(summary_of(r, 20)->damage, 1234);

  // Cleared first, or the ENEMY entry would still answer. As soon as statistics exist, they
  // decide: without ENEMY the damage is 0, with no return to the observed sum.
  world().res_mut<bw::SelfPlayerStats>().damage_stats.clear();
  set_stat(world(), dovuzeruro::rpc::DamageStatCategory::SPOT, 900);
  r = report();
  EXPECT_EQ(summary_of(r, 10)->damage, 0);  // statistics without an ENEMY entry
}

TEST_F(ReportTest, SummaryCarriesKillsDeathAndASharedCaptain) {
  add_sailing_player({.vehicle = 10, .account = 1, .relation = 0});
  add_sailing_player({.vehicle = 20, .account = 2});
  const auto crew = *battle().provider->game_param_by_id(dovuzeruro::game_params::GameParamId{bw_test::kCrewId});
  world().insert(vehicle_entity(10), bw::Captain{crew});
  // Kill clocks are 71, 72 and 73, which count from the battle start at clock 30 as 41, 42 and 43
  // seconds. The death at clock 100 becomes 70 in the same way.
  for (std::uint32_t victim : {31U, 32U, 33U}) add_death(victim, 10, 40.0F + static_cast<float>(victim));
  add_death(10, 20, 100.0F);
  add_death(10, 20, 110.0F);
  // Read before the build, so a higher count afterwards shows that the report shares the captain's
  // parameter instead of cloning it.
  const auto uses_before = crew.use_count();

  const auto r = report();
  const auto* self = summary_of(r, 10);
  ASSERT_NE(self, nullptr);
  ASSERT_EQ(self->kills.size(), 3U);
  EXPECT_EQ(self->kills[0].time, (bw::report::GameDuration{41, 0}));
  EXPECT_EQ(self->kills[2].time, (bw::report::GameDuration{43, 0}));
  ASSERT_TRUE(self->death.has_value());
  EXPECT_EQ(self->death->time, (bw::report::GameDuration{70, 0}));  // the first of its two deaths
  EXPECT_EQ(self->death->killer, EntityId(20));
  ASSERT_TRUE(self->captain.has_value());
  EXPECT_EQ(self->captain->param, crew);
  EXPECT_GT(crew.use_count(), uses_before);

  const auto* other = summary_of(r, 20);
  EXPECT_FALSE(other->captain.has_value());
  EXPECT_FALSE(other->death.has_value());
  // Both deaths of ship 10 count as kills for 20, although ship 10 itself reports only the first.
  EXPECT_EQ(other->kills.size(), 2U);
}

struct ResultsCase {
  const char* text;
  // Whether the recording player is expected to have results, whatever their value.
  bool self_found;
};

// The member name is the account id in decimal with its sign, so account -5 is found under "-5".
// The member may be any kind of JSON value, here an array and an object, and is kept as it is.
TEST_F(ReportTest, PublicResultsAreThePlayersMemberByDecimalAccountId) {
  add_sailing_player({.vehicle = 10, .account = 1001, .relation = 0});
  add_sailing_player({.vehicle = 20, .account = -5});
  add_sailing_player({.vehicle = 30, .account = 3003});
  match().battle_results = R"({"commonList": [1], "playersPublicInfo": {"1001": [7, "x"], "-5": {"a": 1}}})";
  auto r = report();
  ASSERT_NE(summary_of(r, 10)->public_results, nullptr);
  EXPECT_EQ(*summary_of(r, 10)->public_results, JsonValue::parse(R"([7, "x"])"));
  ASSERT_NE(summary_of(r, 20)->public_results, nullptr);
  EXPECT_EQ(*summary_of(r, 20)->public_results, JsonValue::parse(R"({"a": 1})"));
  EXPECT_EQ(summary_of(r, 30)->public_results, nullptr);  // not listed

  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // Kept in a named string because the table below stores only a pointer to its characters.
  const std::string deep_member = R"({"playersPublicInfo": {"1001": )" + deep + "}}";
  const ResultsCase unusable[] = {
      {"not json", false},
      {R"([{"playersPublicInfo": {"1001": 1}}])", false},  // an array, not an object
      {R"({"playersPublicInfo": [1, 2]})", false},
      {R"({"other": {"1001": 1}})", false},
      {deep_member.c_str(), false},  // nested too deeply to be results
      {R"({"playersPublicInfo": {"1001": null}})", true},
  };
  // Unusable text costs the players their results but never fails the report. In the last row the
  // account is listed with a JSON null, which gives a pointer to a null value, unlike an account
  // that is not listed at all.
  for (const auto& c : unusable) {
    match().battle_results = c.text;
    r = report();
    EXPECT_EQ(summary_of(r, 10)->public_results != nullptr, c.self_found) << c.text;
    EXPECT_EQ(r.battle_results, c.text);  // the raw text is kept either way
  }
}

}  // namespace
}  // namespace report_test
