/*
 * Supplies the fixed data of a small battle and assembles a world from it. TestBattle builds the
 * provider, constants and metadata first and passes them to make_world; its ingest then applies
 * one event at a time to that world. The ship ids in the metadata match those of the provider,
 * except for Ghost, whose id the provider does not have.
 */
#include "bw_test/fixtures.hpp"

#include <gtest/gtest.h>

#include "krev_battle_world/ingest/dispatch.hpp"
#include "krev_battle_world/log.hpp"

namespace bw_test {

namespace gp = dovuzeruro::game_params;

namespace {
gp::Param ship(std::uint64_t id, std::string index, std::string name, gp::Species species) {
  return gp::Param{gp::GameParamId{id},         std::move(index), std::move(name), gp::ParamSpecies{species}, "USA",
                   gp::ParamData{gp::Vehicle{}}};
}

krev_battle_world::BattleWorld make_world(const krev_replays::ReplayMeta& meta, const gp::GameMetadataProvider& p,
                                          const dovuzeruro::rpc::GameConstants& c) {
  auto world = krev_battle_world::BattleWorld::create(meta, p, &c);
  if (!world) {
    // ADD_FAILURE only records the message and lets execution go on; the abort is needed because
    // there is no world to return.
    ADD_FAILURE() << world.error().to_string();
    std::abort();
  }
  return std::move(*world);
}
}  // namespace

std::shared_ptr<gp::GameMetadataProvider> fake_provider() {
  return gp::GameMetadataProvider::from_parts(
      {ship(kDestroyerId, "PASD001", "Destroyer One", gp::Species::Destroyer),
       ship(kCruiserId, "PASC001", "Cruiser One", gp::Species::Cruiser),
       ship(kBattleshipId, "PASB001", "Battleship One", gp::Species::Battleship),
       gp::Param{gp::GameParamId{kCrewId}, "PCW001", "Captain", std::nullopt, "USA", gp::ParamData{gp::Crew{}}}},
      {});
}

dovuzeruro::rpc::GameConstants test_constants() {
  // Starts from the built-in constants and replaces four battle tables whole, so their built-in
  // entries are gone while the other constants stay.
  dovuzeruro::rpc::GameConstants c = dovuzeruro::rpc::GameConstants::builtin();
  c.battle.control_point_types = {{1, "Control"}, {2, "Base"}};
  c.battle.interactive_zone_types = {{1, "controlPoint"}, {2, "weatherZone"}, {3, "resourceZone"}};
  c.battle.stages = {{10, 0}, {11, 1}};
  c.battle.finish_types = {{1, "EXTERMINATION"}, {2, "SOMETHING_NEW"}};
  return c;
}

krev_replays::ReplayMeta test_meta() {
  krev_replays::ReplayMeta meta;
  meta.clientVersionFromExe = "0,12,3,0";
  meta.gameType = "RandomBattle";
  meta.playerName = "Self";
  meta.vehicles = {{"Self", kDestroyerId, 100, 0},
                   {"Ally", kCruiserId, 101, 1},
                   {"Enemy", kBattleshipId, 102, 2},
                   {"Ghost", kUnknownShipId, 103, 2}};
  return meta;
}

std::vector<std::string> world_log_targets() {
  std::vector<std::string> out;
  for (const auto name : krev_battle_world::log::kTargetNames) out.emplace_back(name);
  return out;
}

// Members are initialized in the order the struct declares them. The provider, constants and meta
// must stay declared before battle, which is built from them, and battle before world, a reference
// obtained from it.
TestBattle::TestBattle()
    : provider(fake_provider()),
      constants(test_constants()),
      meta(test_meta()),
      battle(make_world(meta, *provider, constants)),
      world(battle.world()) {}

void TestBattle::ingest(krev_replays::analyzer::DecodedPayload event, float clock) {
  // The tick advances before each event, so two events ingested with the same clock still fall in
  // different ticks.
  world.advance_tick();
  krev_battle_world::ingest_event(std::move(event), world, battle.ingest_context(), clock);
}

}  // namespace bw_test
