// Views of a battle world and their cache.

#include <gtest/gtest.h>

#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/ingest/index.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;

TEST(View, TheFirstViewBuildsTheCacheAndLaterOnesRefreshIt) {
  TestBattle t;
  {
    const WorldView view = t.battle.view();
    EXPECT_EQ(view.clock(), 0.0F);
    EXPECT_EQ(view.game_type(), dovuzeruro::rpc::GameType::RandomBattle);
    EXPECT_TRUE(view.transform_query().empty());
    EXPECT_TRUE(view.plane_query().empty());
  }
  ASSERT_TRUE(t.battle.view_cache().has_value());
  const ViewCache* cache = &*t.battle.view_cache();
  EXPECT_EQ(cache->refresh_count, 1U);
  (void)t.battle.view();
  EXPECT_EQ(&*t.battle.view_cache(), cache);
  EXPECT_EQ(cache->refresh_count, 2U);
}

TEST(View, SeesLayoutsThatAppearAfterTheFirstView) {
  TestBattle t;
  (void)t.battle.view();
  const Entity ship = entity_for_game_id(t.world, EntityId(7));
  t.world.insert(ship, Transform3d{{1, 2, 3}, {}, 4.0F});
  t.world.insert(ship, VehicleState{});
  t.world.spawn(Plane{}, PlaneState{.squadron_id = 5});
  t.world.spawn(PlaneState{.squadron_id = 6});  // not a plane: no marker

  const WorldView view = t.battle.view();
  ASSERT_EQ(view.transform_query().count(), 1U);
  for (auto [entity, id, transform] : view.transform_query()) {
    EXPECT_EQ(entity, ship);
    EXPECT_EQ(id.id, EntityId(7));
    EXPECT_EQ(transform.position.z, 3.0F);
  }
  ASSERT_EQ(view.plane_query().count(), 1U);
  EXPECT_EQ(std::get<1>(*view.plane_query().begin()).squadron_id, 5U);
  EXPECT_NE(view.vehicle_state_of(ship), nullptr);
  EXPECT_EQ(view.aim_of(ship), nullptr);
  t.world.despawn(ship);
  EXPECT_EQ(view.vehicle_state_of(ship), nullptr);
}

TEST(View, ViewOfAMetadataWithoutGameTypeParsesTheEmptyText) {
  const auto provider = fake_provider();
  krev_replays::ReplayMeta meta = test_meta();
  meta.gameType.reset();
  auto battle = BattleWorld::create(meta, *provider);
  ASSERT_TRUE(battle);
  EXPECT_EQ(battle->view().game_type(), dovuzeruro::rpc::GameType::from_str(""));
}

}  // namespace
}  // namespace krev_battle_world
