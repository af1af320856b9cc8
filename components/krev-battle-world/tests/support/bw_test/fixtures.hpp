#pragma once
// A small battle for tests: a fake provider with three ships and one crew, tiny constants, metadata with four
// vehicles, and a world built from them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_replays/analyzer/decoded.hpp"
#include "krev_replays/replay_meta.hpp"

namespace bw_test {

// Ship parameter ids of the fake provider, and its crew.
inline constexpr std::uint64_t kDestroyerId = 3001;
inline constexpr std::uint64_t kCruiserId = 3002;
inline constexpr std::uint64_t kBattleshipId = 3003;
inline constexpr std::uint64_t kCrewId = 4001;
inline constexpr std::uint64_t kUnknownShipId = 9999;

std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> fake_provider();

// Control-point types 1 "Control", 2 "Base"; zone types 1 "controlPoint", 2 "weatherZone", 3 "resourceZone";
// stages 10 WAITING and 11 BATTLE; finish types 1 "EXTERMINATION" and 2 "SOMETHING_NEW" (not a known value).
dovuzeruro::rpc::GameConstants test_constants();

// Version 0,12,3,0, game type "RandomBattle", recording player "Self", and four vehicles: Self (destroyer,
// player id 100, relation 0), Ally (cruiser, 101, relation 1), Enemy (battleship, 102, relation 2) and Ghost
// (an unknown ship id, 103, relation 2).
krev_replays::ReplayMeta test_meta();

// Every log target of the battle world, for a qh_test::LogCapture.
std::vector<std::string> world_log_targets();

// Everything above with a world made of it; the ingest helper applies events as a packet would.
struct TestBattle {
  TestBattle();

  // ingest_event with the world's context and the given event clock.
  void ingest(krev_replays::analyzer::DecodedPayload event, float clock);

  std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> provider;
  dovuzeruro::rpc::GameConstants constants;
  krev_replays::ReplayMeta meta;
  krev_battle_world::BattleWorld battle;
  krev_battle_world::ComponentWorld& world;
};

}  // namespace bw_test
