// The builds of the sample replays' players, read from their files with the sample installation's game data.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <span>

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/error_report.hpp"
#include "krev_replay_insights/player_build/krevsb.hpp"
#include "krev_replay_insights/player_build/seed.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

namespace fs = std::filesystem;
namespace gp = dovuzeruro::game_params;
namespace bw = krev_battle_world;
using namespace krev_replay_insights::player_build;

std::vector<GameParamId> ids_of(const std::vector<std::uint64_t>& raw) {
  std::vector<GameParamId> out;
  for (const std::uint64_t id : raw) out.push_back(GameParamId{id});
  return out;
}

// The facts the playback gathers for one ship from its properties.
BuildFacts facts_of(const krev_replays::analyzer::VehicleProps& props) {
  using krev_replays::analyzer::SkillShipClass;
  BuildFacts facts;
  // The vehicle id comes from the vehicle's own properties and the ship id below from its ship
  // config. They are separate inputs to the seeding, so neither may be filled from the other.
  facts.vehicle_id = GameParamId{props.ship_params_id.value()};
  facts.captain_id = GameParamId{props.crew_params_id.value()};
  // A vehicle without a ship config falls back to a default-constructed one, so it still yields
  // facts instead of failing here.
  const auto config = props.ship_config.value_or(dovuzeruro::rpc::ShipConfig{});
  facts.ship_id = GameParamId{config.ship_params_id.value()};
  facts.units = ids_of(config.units);
  facts.modernization = ids_of(config.modernization);
  facts.exteriors = ids_of(config.exteriors);
  facts.abilities = ids_of(config.abilities);
  // The lists are assigned by position, so this order has to match the member order of the skills
  // type. A swapped pair would still compile and would give ships the skills of another class.
  facts.crew_skills = {props.skills_for(SkillShipClass::AirCarrier), props.skills_for(SkillShipClass::Battleship),
                       props.skills_for(SkillShipClass::Cruiser),    props.skills_for(SkillShipClass::Destroyer),
                       props.skills_for(SkillShipClass::Auxiliary),  props.skills_for(SkillShipClass::Submarine)};
  return facts;
}

// Two routes to the same consumables are compared. The first builds inventories from the battle
// report's players, the second seeds a separate world from the bare property facts; for each ship
// with resolved slots both must give equal entries.
TEST(BuildSampleReplays, PlayersBuildsResolveAndSeedTheWorld) {
  const fs::path root = qh_test_paths::sample_dir();
  auto builds = dovuzeruro::data::find_game_builds(root);
  // The ASSERT forms end the test at once, which matters here because the next step takes the
  // front of the list.
  ASSERT_TRUE(builds && !builds->empty());
  auto vfs = dovuzeruro::data::build_game_vfs(root, builds->front(), true);
  ASSERT_TRUE(vfs.has_value());
  auto provider = gp::GameMetadataProvider::from_vfs(*vfs);
  ASSERT_TRUE(provider.has_value());
  const auto constants = dovuzeruro::rpc::GameConstants::from_vfs(*vfs);

  const std::vector<fs::path> files = qh_test_paths::sample_replays();
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    auto replay = krev_replays::ReplayFile::from_file(file);
    ASSERT_TRUE(replay) << krev_core::format_error_chain(replay.error());
    // Each call plays the whole packet stream into a new world. EXPECT is used inside because
    // gtest's ASSERT macros return without a value, which a lambda that returns a world cannot do.
    const auto read = [&] {
      auto world = bw::BattleWorld::create(replay->meta, **provider, &constants);
      EXPECT_TRUE(world) << world.error().to_string();
      auto applied = world->process_stream((*provider)->entity_specs(), replay->packet_data);
      EXPECT_TRUE(applied) << applied.error().error.debug_string();
      return std::move(*world);
    };
    auto world = read();
    auto built = bw::report::BattleReport::from_world(world);
    ASSERT_TRUE(built) << built.error().to_string();
    BuildFactsByEntity facts;
    std::map<krev_core::EntityId, std::vector<ConsumableEntry>> expected_entries;
    std::size_t resolved = 0;
    for (const auto& player : built->players) {
      const auto* summary = bw::report::battle_summary(*player);
      // Built before the summary is checked, so that the branch below can show that a player
      // without a summary gets no inventory.
      auto inventory = build_inventory_for_vehicle(*player, **provider);
      if (summary == nullptr) {
        EXPECT_FALSE(inventory.has_value());
        continue;
      }
      // Recorded before the inventory is checked, so the seeding further down also meets builds
      // that did not resolve. Those have no expected entries and are not compared.
      facts[summary->entity_id] = facts_of(summary->vehicle_state.props);
      if (!inventory) continue;
      ++resolved;
      // Ships whose inventory has no slots get no expectation, because the seeding gives an empty
      // build no component and the lookup below would then fail.
      if (!inventory->slots.empty())
        expected_entries[summary->entity_id] = planner_slot_to_consumable(inventory->slots);
      EXPECT_EQ(inventory->ship->index, player->vehicle()->index());
      const std::string code = krevsb_build_code(*inventory, "replay_1", std::nullopt, "https://planner.test/ship");
      EXPECT_TRUE(code.starts_with("https://planner.test/ship?shipIndexes=" + inventory->ship->index +
                                   "&build=" + inventory->ship->index + ";"))
          << code;
      // The first of the eight follows the ship index checked above. The count is the same for
      // every player, so a part of the build with nothing in it must still keep its separator. The
      // replay name and address passed in hold no semicolon that could disturb the count.
      EXPECT_EQ(std::ranges::count(code, ';'), 8);
      EXPECT_TRUE(krevsb_build_blob(*inventory, "replay_1", "qh", "https://planner.test/ship").has_value());
    }
    EXPECT_GT(resolved, 0U);  // at least the recorder's ship

    // The playback seeds a world of its own after reading the replay.
    auto seeded_world = read();
    // This world has not been through the report or the inventory building above, so its
    // consumables can be compared with the entries expected from them.
    seed_consumable_inventories_from_facts(seeded_world, facts, **provider);
    const auto& index = seeded_world.world().res<bw::GameEntityIndex>();
    for (const auto& [entity, entries] : expected_entries) {
      ASSERT_TRUE(index.contains(entity));
      const auto* consumables = seeded_world.world().get<bw::Consumables>(index.at(entity));
      ASSERT_NE(consumables, nullptr);
      EXPECT_EQ(consumables->slots, entries);
    }
  }
}

}  // namespace
