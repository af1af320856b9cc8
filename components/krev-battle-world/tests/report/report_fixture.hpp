#pragma once
// A test battle whose world the tests fill directly: players, their vehicles and the match, as the ingest
// would leave them at the end of a replay.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "krev_battle_world/report/battle_report.hpp"

namespace report_test {

namespace bw = krev_battle_world;
using bw::report::BattleReport;
using krev_core::EntityId;

struct PlayerSpec {
  std::uint32_t vehicle = 0;
  std::int64_t account = 0;
  std::uint32_t relation = 1;
  std::int64_t team = 0;
  std::optional<std::string> realm = "eu";
  std::string name = "Player";
};

class ReportTest : public ::testing::Test {
 protected:
  // A player of the world's roster; its vehicle gets no entity.
  bw::SharedPlayer add_player(const PlayerSpec& spec) {
    auto state = bw_test::player_state(
        {.ship_entity = spec.vehicle, .player_id = spec.account, .name = spec.name, .team_id = spec.team});
    state.realm = spec.realm;
    auto player = std::make_shared<krev_replays::analyzer::ReplayPlayer>(std::move(state), nullptr, spec.relation);
    world().res_mut<bw::BattlePlayers>()[EntityId(spec.vehicle)] = player;
    return player;
  }
  // The same, with a vehicle entity carrying a VehicleState with `health`.
  bw::SharedPlayer add_sailing_player(const PlayerSpec& spec, float health = 1000) {
    auto player = add_player(spec);
    bw::VehicleState state;
    state.props.health = health;
    world().insert(vehicle_entity(spec.vehicle), state);
    return player;
  }
  bw::Entity vehicle_entity(std::uint32_t vehicle) { return bw::entity_for_game_id(world(), EntityId(vehicle)); }
  void add_death(std::uint32_t victim, std::uint32_t killer, float clock,
                 dovuzeruro::rpc::DeathReason cause = dovuzeruro::rpc::DeathReason::ARTILLERY) {
    world().res_mut<bw::KillLog>().push_back({cause, clock, EntityId(killer), EntityId(victim)});
  }
  bw::MatchState& match() { return world().res_mut<bw::MatchState>(); }

  BattleReport report() {
    auto built = BattleReport::from_world(battle_.battle);
    EXPECT_TRUE(built.has_value()) << built.error().to_string();
    return built ? std::move(*built) : BattleReport{};
  }

  bw::ComponentWorld& world() { return battle_.world; }
  bw_test::TestBattle& battle() { return battle_; }

 private:
  bw_test::TestBattle battle_;
};

}  // namespace report_test
