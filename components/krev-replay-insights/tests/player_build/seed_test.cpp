/*
 * Feeds build facts keyed by entity id into the consumable seeding and checks what arrives in a
 * small battle world and in the log. The facts go in through one helper, and the resulting
 * components are read back through the world's entity index. The log captures are opened before
 * the seeding call they check, and their message counts cover the whole call.
 */
#include "krev_replay_insights/player_build/seed.hpp"

#include <gtest/gtest.h>

#include "build_fixture.hpp"
#include "bw_test/fixtures.hpp"
#include "qh_test_log/capture.hpp"

namespace {

using namespace build_test;
using namespace krev_replay_insights::player_build;
using krev_battle_world::Consumables;
using krev_battle_world::GameEntityIndex;
using krev_core::EntityId;

const std::string kTarget = "krev_replay_insights::player_build::seed";

// Only the vehicle id and the abilities vary. The ship id stays at kShip whatever vehicle is
// passed, so a test about another ship has to set it afterwards, as the last test does.
BuildFacts facts(std::uint64_t vehicle, std::vector<GameParamId> abilities) {
  BuildFacts f;
  f.ship_id = GameParamId{kShip};
  f.vehicle_id = GameParamId{vehicle};
  f.abilities = std::move(abilities);
  f.modernization = ids({kUpgrade});
  f.captain_id = GameParamId{kCaptain};
  // Only the cruiser list holds a skill, so its effect on a work time shows that the list was
  // chosen by the ship's class.
  f.crew_skills.cruiser = {3};
  f.crew_skills.destroyer = {};
  return f;
}

// Uses find because an id missing from the index is an ordinary answer here: a skipped build must
// come back as null.
const Consumables* consumables_of(bw_test::TestBattle& t, EntityId id) {
  const auto& index = t.world.res<GameEntityIndex>();
  const auto found = index.find(id);
  return found == index.end() ? nullptr : t.world.get<Consumables>(found->second);
}

// With nothing to seed, no entity may be created, yet the summary line is still logged.
TEST(ConsumableSeeding, EmptyMapLogsZeroCounts) {
  bw_test::TestBattle t;
  qh_test::LogCapture log({kTarget});
  seed_consumable_inventories_from_facts(t.battle, {}, *build_provider());
  EXPECT_EQ(t.world.entity_count(), 0U);
  ASSERT_EQ(log.events().size(), 1U);
  EXPECT_EQ(log.events()[0].level, spdlog::level::info);
  EXPECT_EQ(log.events()[0].message, "seed_consumable_inventories_from_facts seeded=0 empty=0 total=0");
}

// None of the five entities exists beforehand, so the seeding itself has to create the one for id
// 10 and enter it in the index. The other four each fail to resolve for a different reason.
TEST(ConsumableSeeding, SeedsResolvedSlotsAndSkipsEmptyBuilds) {
  bw_test::TestBattle t;
  const auto provider = build_provider();
  BuildFactsByEntity map;
  map[EntityId(10)] = facts(kShip, ids({kRepair, kDamageControl}));
  map[EntityId(11)] = facts(kShip, ids({777}));              // every ability unknown
  map[EntityId(12)] = facts(kShip, {});                      // no abilities
  map[EntityId(13)] = facts(kUnknownClass, ids({kRepair}));  // the vehicle's class is unknown
  map[EntityId(14)] = facts(4242, ids({kRepair}));           // the vehicle is unknown
  qh_test::LogCapture log({kTarget});
  seed_consumable_inventories_from_facts(t.battle, map, *provider);

  const Consumables* seeded = consumables_of(t, EntityId(10));
  ASSERT_NE(seeded, nullptr);
  ASSERT_EQ(seeded->slots.size(), 2U);
  const ConsumableEntry& repair = seeded->slots[0];
  EXPECT_EQ(repair.ability_name, "PCY001");
  EXPECT_EQ(repair.consumable_type_name, "regenCrew");
  EXPECT_EQ(repair.max_charges, 2U);
  EXPECT_EQ(repair.work_time, 22.0F);  // the captain's skill for cruisers
  EXPECT_EQ(repair.reload_time, 72.0F);
  EXPECT_EQ(repair.regeneration_hp_speed, 0.5F);
  EXPECT_EQ(repair.slot_index, 0U);
  EXPECT_EQ(seeded->slots[1].max_charges, 3U);
  EXPECT_EQ(seeded->slots[1].slot_index, 1U);
  for (int id = 11; id <= 14; ++id) EXPECT_EQ(consumables_of(t, EntityId(id)), nullptr) << id;

  const auto messages = log.messages();
  // One message for each of the four empty builds and one summary, 4 + 1 = 5. The first two checks
  // rely on the builds being visited in ascending order of entity id.
  ASSERT_EQ(messages.size(), 5U);
  EXPECT_EQ(messages[0], "build_inventory_from_facts returned empty entity_id=11 vehicle_id=100 abilities=1");
  EXPECT_EQ(messages[1], "build_inventory_from_facts returned empty entity_id=12 vehicle_id=100 abilities=0");
  EXPECT_EQ(messages[4], "seed_consumable_inventories_from_facts seeded=1 empty=4 total=5");
}

// A repeated seeding replaces the slot entries, so the count of 2 goes back to 0 and the active
// time is cleared, but the list of past uses survives on the same entity.
TEST(ConsumableSeeding, SeedingAgainKeepsActivationsAndResetsEntries) {
  bw_test::TestBattle t;
  const auto provider = build_provider();
  BuildFactsByEntity map;
  map[EntityId(10)] = facts(kBareShip, ids({kDamageControl}));  // destroyer, no table: unlimited Default
  map[EntityId(10)].ship_id = GameParamId{kBareShip};
  seed_consumable_inventories_from_facts(t.battle, map, *provider);
  const auto& index = t.world.res<GameEntityIndex>();
  const auto entity = index.at(EntityId(10));
  {
    // The pointer stays inside this block, and the component is looked up again after the second
    // seeding has written to it.
    auto* consumables = t.world.get_mut<Consumables>(entity);
    ASSERT_EQ(consumables->slots.size(), 1U);
    EXPECT_FALSE(consumables->slots[0].max_charges.has_value());
    EXPECT_EQ(consumables->slots[0].work_time, 5.0F);  // the destroyer list is empty: no captain skill
    consumables->uses.push_back({});
    consumables->slots[0].used = 2;
    consumables->slots[0].active_until = 12.0F;
  }
  seed_consumable_inventories_from_facts(t.battle, map, *provider);
  const Consumables* again = t.world.get<Consumables>(entity);
  EXPECT_EQ(again->uses.size(), 1U);
  EXPECT_EQ(again->slots[0].used, 0U);
  EXPECT_FALSE(again->slots[0].active_until.has_value());
}

}  // namespace
