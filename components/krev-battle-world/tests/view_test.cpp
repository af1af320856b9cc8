// Views of a battle world and their cache.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/ingest/index.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;

// The first view() leaves a cache with a refresh count of 1; the second keeps that same cache
// object and raises the count to 2.
TEST(View, TheFirstViewBuildsTheCacheAndLaterOnesRefreshIt) {
  TestBattle t;
  {
    // The inner scope ends this view before the cache is examined.
    const WorldView view = t.battle.view();
    EXPECT_EQ(view.clock(), 0.0F);
    EXPECT_EQ(view.game_type(), dovuzeruro::rpc::GameType::RandomBattle);
    EXPECT_TRUE(view.transform_query().empty());
    EXPECT_TRUE(view.plane_query().empty());
  }
  ASSERT_TRUE(t.battle.view_cache().has_value());
  // Keeps the address rather than a copy: comparing it later shows whether the cache was replaced,
  // and the count read through it is the current one.
  const ViewCache* cache = &*t.battle.view_cache();
  EXPECT_EQ(cache->refresh_count, 1U);
  (void)t.battle.view();
  EXPECT_EQ(&*t.battle.view_cache(), cache);
  EXPECT_EQ(cache->refresh_count, 2U);
}

// The cache is first built while no ship or plane exists, so the second view must pick up
// component combinations that were unknown to it until then.
TEST(View, SeesLayoutsThatAppearAfterTheFirstView) {
  TestBattle t;
  (void)t.battle.view();
  // Gives the entity the game id that transform_query hands out beside the transform.
  const Entity ship = entity_for_game_id(t.world, EntityId(7));
  t.world.insert(ship, Transform3d{{1, 2, 3}, {}, 4.0F});
  t.world.insert(ship, VehicleState{});
  t.world.spawn(Plane{}, PlaneState{.squadron_id = 5});
  t.world.spawn(PlaneState{.squadron_id = 6});  // not a plane: no marker

  const WorldView view = t.battle.view();
  // Asserting the count first keeps the loop below from passing by running zero times.
  ASSERT_EQ(view.transform_query().count(), 1U);
  for (auto [entity, id, transform] : view.transform_query()) {
    EXPECT_EQ(entity, ship);
    EXPECT_EQ(id.id, EntityId(7));
    EXPECT_EQ(transform.position.z, 3.0F);
  }
  // Two entities have a PlaneState, but only the one that also has the Plane marker counts. The
  // assertion also protects the dereference of begin() that follows.
  ASSERT_EQ(view.plane_query().count(), 1U);
  EXPECT_EQ(std::get<1>(*view.plane_query().begin()).squadron_id, 5U);
  EXPECT_NE(view.vehicle_state_of(ship), nullptr);
  // The ship exists but was never given an Aim, which yields null.
  EXPECT_EQ(view.aim_of(ship), nullptr);
  // The view was taken before this despawn and still reports null afterwards: lookups read the
  // live world, not a snapshot.
  t.world.despawn(ship);
  EXPECT_EQ(view.vehicle_state_of(ship), nullptr);
}

// A missing game type must act like an empty text. Comparing with from_str("") rather than a named
// value ties the test to that equivalence and not to what the parser returns.
TEST(View, ViewOfAMetadataWithoutGameTypeParsesTheEmptyText) {
  const auto provider = fake_provider();
  krev_replays::ReplayMeta meta = test_meta();
  meta.gameType.reset();
  // Leaves out the constants argument that the fixture passes, so creation without it is covered
  // too.
  auto battle = BattleWorld::create(meta, *provider);
  ASSERT_TRUE(battle);
  EXPECT_EQ(battle->view().game_type(), dovuzeruro::rpc::GameType::from_str(""));
}

// Covers the view's accessors on a world that has had no event: the clock is 0, lists, maps and
// queries are empty, and accessors that return pointers give null.
TEST(View, ANewWorldShowsNothing) {
  TestBattle t;
  const WorldView view = t.battle.view();
  EXPECT_EQ(view.clock(), 0.0F);
  EXPECT_EQ(view.battle_stage(), kUnknownBattleStage);
  EXPECT_FALSE(view.time_left() || view.battle_start_clock() || view.battle_end_clock() || view.winner_team());
  EXPECT_EQ(view.finish_reason(), nullptr);
  EXPECT_EQ(view.scoring(), nullptr);
  EXPECT_TRUE(view.players().empty() && view.team_scores().empty() && view.collected_drops().empty() &&
              view.packet_shot_kills().empty() && view.kills().empty() && view.deaths().empty() &&
              view.chat().empty() && view.self_ribbon_counts().empty() && view.self_damage_stats().empty());
  EXPECT_TRUE(view.capture_points().empty() && view.shells().empty() && view.torpedoes().empty() &&
              view.weather_zones().empty());
  EXPECT_TRUE(view.target_yaws().empty() && view.artillery_ammo().empty() && view.consumable_uses().empty() &&
              view.consumable_slots().empty() && view.consumable_activations().empty() && view.transforms().empty() &&
              view.minimap_placements().empty());
  // No entity was registered under this game id, and the lookup answers with null.
  EXPECT_EQ(view.vehicle_state(EntityId(1)), nullptr);
  EXPECT_TRUE(view.transform_query().empty() && view.minimap_placement_query().empty() &&
              view.vehicle_state_query().empty() && view.aim_query().empty() && view.consumables_query().empty() &&
              view.division_query().empty() && view.plane_query().empty() && view.ward_query().empty() &&
              view.buff_zone_query().empty() && view.vehicle_query().empty() && view.building_query().empty() &&
              view.smoke_screen_query().empty() && view.building_state_query().empty() &&
              view.smoke_screen_state_query().empty());
}

// Writes the match resources directly, without events, and checks how the view presents them,
// above all how a MatchWinner turns into an optional byte.
TEST(View, ReadsTheMatchState) {
  struct Case {
    MatchWinner winner;
    std::optional<std::uint8_t> expected;
  };
  // An unknown winner gives no value, while a decided match without a winner gives 255. A team
  // number keeps only its low eight bits: 0x102 is 258, and 258 - 256 = 2.
  const Case cases[] = {{{MatchWinner::Unknown{}}, std::nullopt},
                        {{MatchWinner::NoWinner{}}, 255},
                        {{MatchWinner::Team{1}}, 1},
                        {{MatchWinner::Team{0x102}}, 2}};
  for (const Case& c : cases) {
    // A new battle for each case keeps one winner from leaking into the next.
    TestBattle t;
    MatchState& match = t.world.res_mut<MatchState>();
    match.winner = c.winner;
    match.battle_stage = 1;
    match.time_left = 42;
    // This is the value that battle_start_clock() returns.
    match.waiting_stage_clock = 3.5F;
    match.battle_end_clock = 900.0F;
    match.finish_reason = dovuzeruro::rpc::FinishType::TIMEOUT;
    t.world.res_mut<MissionSettingsState>().settings = MissionSettings{{0, 2}, 800, 4, 2.5F};

    const WorldView view = t.battle.view();
    EXPECT_EQ(view.winner_team(), c.expected);
    EXPECT_EQ(view.battle_stage(), 1);
    EXPECT_EQ(view.time_left(), 42);
    EXPECT_EQ(view.battle_start_clock(), 3.5F);
    EXPECT_EQ(view.battle_end_clock(), 900.0F);
    // Finish reason and scoring are returned as pointers, so each is asserted non-null before it
    // is read.
    ASSERT_NE(view.finish_reason(), nullptr);
    EXPECT_EQ(*view.finish_reason(), dovuzeruro::rpc::FinishType::TIMEOUT);
    ASSERT_NE(view.scoring(), nullptr);
    EXPECT_EQ(view.scoring()->team_win_score, 800);
  }
}

// Two rules are set side by side: a capture point's position in the list has meaning, so a lost
// point still fills its slot, whereas projectiles and weather zones that are gone are skipped.
TEST(View, CapturePointsKeepEverySlotAndProjectilesLeaveGoneEntitiesOut) {
  TestBattle t;
  auto& w = t.world;
  const CapturePointData a{.index = 0, .team_id = 1, .radius = 50.0F, .is_enabled = true};
  const Entity point_a = w.spawn(CapturePoint{}, a);
  const Entity point_b = w.spawn(CapturePoint{}, CapturePointData{.index = 1, .team_id = 0});
  const Entity point_c = w.spawn(CapturePoint{});  // no data
  // The list order sets the slot order in the view.
  w.res_mut<CapturePointList>() = {point_a, point_b, point_c};

  const ProjectileArtillerySalvo salvo_1{10.0F, AvatarId(3), {{}, 11, 2001, 1}};
  const ProjectileArtillerySalvo salvo_2{12.0F, AvatarId(3), {{}, 12, 2002, 2}};
  ProjectileTorpedo torpedo{11.0F, 14.0F, AvatarId(3), {}};
  // Sets just two fields of the torpedo; the others keep their defaults, and the comparison
  // further down covers the whole struct.
  torpedo.torpedo.params_id = 13;
  torpedo.torpedo.owner_id = 2003;
  const Entity s1 = w.spawn(Projectile{}, ProjectileState{salvo_1});
  // Carries the same salvo as the first shell, so if it were not skipped, salvo_1 would show up
  // twice in the result.
  const Entity gone = w.spawn(Projectile{}, ProjectileState{salvo_1});
  const Entity t1 = w.spawn(Projectile{}, ProjectileState{torpedo});
  // Has the marker but no ProjectileState, so there is no salvo to return for it.
  const Entity bare = w.spawn(Projectile{});
  const Entity s2 = w.spawn(Projectile{}, ProjectileState{salvo_2});
  // Five entries must come out as two salvos: one entity is despawned, one holds a torpedo and one
  // has no state. The two that remain keep their list order.
  w.res_mut<ShellsInFlight>() = {s1, gone, t1, bare, s2};
  // The reverse mix: a salvo and a despawned entity stand around the single torpedo that must
  // remain.
  w.res_mut<TorpedoesInFlight>() = {s1, t1, gone};

  const Entity rain = w.spawn(WeatherZone{}, WeatherZoneData{.name = "rain"});
  const Entity fog = w.spawn(WeatherZone{}, WeatherZoneData{.name = "fog"});
  const Entity storm = w.spawn(WeatherZone{}, WeatherZoneData{.name = "storm"});
  // The zone to be despawned sits in the middle, so the result has to close the gap, with fog
  // moving from index 2 to index 1.
  w.res_mut<WeatherZoneList>() = {rain, storm, fog};

  // The despawns come after the lists are filled, so the lists still hold these handles when the
  // view reads them.
  w.despawn(point_b);
  w.despawn(gone);
  w.despawn(storm);

  const WorldView view = t.battle.view();
  const auto points = view.capture_points();
  ASSERT_EQ(points.size(), 3U);
  EXPECT_EQ(points[0], a);
  // A despawned point and a point without data both read as a default CapturePointData. Were the
  // despawned one dropped, the third point would move to index 1.
  EXPECT_EQ(points[1], CapturePointData{});
  EXPECT_EQ(points[2], CapturePointData{});

  EXPECT_EQ(view.shells(), (std::vector<SalvoInFlight>{salvo_1, salvo_2}));
  EXPECT_EQ(view.torpedoes(), std::vector<TorpedoInFlight>{torpedo});
  const auto zones = view.weather_zones();
  ASSERT_EQ(zones.size(), 2U);
  EXPECT_EQ(zones[0].name, "rain");
  EXPECT_EQ(zones[1].name, "fog");
}

// A lookup by game id can fail at three different stages, and each must give null from both
// vehicle_state() and vehicle().
TEST(View, LooksShipsUpByGameEntityId) {
  TestBattle t;
  auto& w = t.world;
  VehicleState state;
  state.props.health = 500.0F;
  const Entity ship = entity_for_game_id(w, EntityId(7));
  w.insert(ship, state);
  (void)entity_for_game_id(w, EntityId(8));  // no VehicleState
  const Entity sunk = entity_for_game_id(w, EntityId(9));
  w.insert(sunk, state);
  w.despawn(sunk);  // the index still names the stale handle

  const WorldView view = t.battle.view();
  ASSERT_NE(view.vehicle_state(EntityId(7)), nullptr);
  // Compares addresses: the view returns the component stored in the world, not a copy.
  EXPECT_EQ(view.vehicle_state(EntityId(7)), w.get<VehicleState>(ship));
  EXPECT_EQ(view.vehicle(EntityId(7))->health, 500.0F);
  // 8 is registered but has no VehicleState, 9 points to a despawned entity, and 10 was never
  // registered.
  for (const std::uint32_t id : {8U, 9U, 10U}) {
    EXPECT_EQ(view.vehicle_state(EntityId(id)), nullptr) << id;
    EXPECT_EQ(view.vehicle(EntityId(id)), nullptr) << id;
  }
}

// Each map must contain just the ships that have something to show. The two ships are given
// complementary data, so a map that took in too much would gain a second key.
TEST(View, BuildsItsMapsByGameEntityIdAndTwoViewsAgree) {
  TestBattle t;
  auto& w = t.world;
  using dovuzeruro::rpc::ConsumableType;
  const ConsumableUse smoke{ConsumableType::smokeGenerator, {}, 30.0F, 20.0F};
  ConsumableSlot repair;
  repair.kind = ConsumableType::regenCrew;
  repair.max_charges = 2;

  const Entity first = entity_for_game_id(w, EntityId(1));
  Aim first_aim{.target_yaw = 0.5F};
  first_aim.ammo.emplace(AmmoWeapon::Kind::Artillery, GameParamId(111));
  // Torpedo ammo beside the artillery ammo: artillery_ammo() must return 111 for this ship and
  // ignore 222.
  first_aim.ammo.emplace(AmmoWeapon::Kind::Torpedo, GameParamId(222));
  w.insert(first, first_aim);
  w.insert(first, Consumables{{smoke}, {repair}});
  const Transform3d transform{{1, 2, 3}, {0.25F, 0, 0}, 5.0F};
  w.insert(first, transform);

  const Entity second = entity_for_game_id(w, EntityId(2));
  // No target yaw is set and the only ammo is for torpedoes, so this ship appears in neither the
  // yaw map nor the artillery map.
  Aim second_aim;
  second_aim.ammo.emplace(AmmoWeapon::Kind::Torpedo, GameParamId(333));
  w.insert(second, second_aim);
  // An empty Consumables component must leave the ship out of the maps, not add it with an empty
  // list.
  w.insert(second, Consumables{});
  const MinimapPlacement placement{.x = 0.5F, .y = -0.25F, .heading = 90.0F, .clock = 6.0F, .seen = true};
  w.insert(second, placement);

  w.spawn(Aim{.target_yaw = 1.0F});  // no GameId: not a ship of the maps

  const WorldView view = t.battle.view();
  const std::unordered_map<EntityId, float> yaws{{EntityId(1), 0.5F}};
  EXPECT_EQ(view.target_yaws(), yaws);
  // aim_yaws() gives the same result as target_yaws(); selected_ammo() and
  // consumable_inventories() likewise match artillery_ammo() and consumable_slots().
  EXPECT_EQ(view.aim_yaws(), yaws);
  const std::unordered_map<EntityId, GameParamId> ammo{{EntityId(1), GameParamId(111)}};
  EXPECT_EQ(view.artillery_ammo(), ammo);
  EXPECT_EQ(view.selected_ammo(), ammo);
  EXPECT_EQ(view.consumable_uses(), (std::unordered_map<EntityId, std::vector<ConsumableUse>>{{EntityId(1), {smoke}}}));
  const std::unordered_map<EntityId, std::vector<ConsumableSlot>> slots{{EntityId(1), {repair}}};
  EXPECT_EQ(view.consumable_slots(), slots);
  EXPECT_EQ(view.consumable_inventories(), slots);
  const auto activations = view.consumable_activations();
  ASSERT_EQ(activations.size(), 1U);
  // A record keeps the kind, the clock 30 and the duration 20 of the use, and leaves out its
  // second member.
  const ConsumableActivationRecord activation{ConsumableType::smokeGenerator, 30.0F, 20.0F};
  EXPECT_EQ(activations.at(EntityId(1)), std::vector<ConsumableActivationRecord>{activation});
  EXPECT_EQ(view.transforms(), (std::unordered_map<EntityId, Transform3d>{{EntityId(1), transform}}));
  EXPECT_EQ(view.minimap_placements(), (std::unordered_map<EntityId, MinimapPlacement>{{EntityId(2), placement}}));

  // The first view is still alive here; taking another one must not disturb what it returns.
  const WorldView again = t.battle.view();
  EXPECT_EQ(again.target_yaws(), view.target_yaws());
  EXPECT_EQ(again.consumable_uses(), view.consumable_uses());
  EXPECT_EQ(again.transforms(), view.transforms());
  EXPECT_EQ(again.minimap_placements(), view.minimap_placements());
}

// Runs real events through ingestion and reads the outcome from the view, where the tests above
// write components by hand.
TEST(View, FollowsIngestedEvents) {
  using dovuzeruro::rpc::ConsumableType;
  TestBattle t;
  const Entity ship = entity_for_game_id(t.world, EntityId(7));
  // The marker and state are inserted directly, so no entity_create event is needed before the
  // property updates.
  t.world.insert(ship, Vehicle{});
  t.world.insert(ship, VehicleState{});
  {
    // This view builds the cache while the ship has no aim or consumable data, so the later view
    // must also notice what ingestion adds.
    const WorldView before = t.battle.view();
    EXPECT_TRUE(before.aim_yaws().empty() && before.selected_ammo().empty() && before.consumable_activations().empty());
  }
  t.ingest(ev::entity_property(7, "health", arg::f32(1234.0F)), 5.0F);
  // The byte 128 must arrive as a yaw of exactly 0.0, and the ship must be present in the map even
  // though its yaw is 0.
  t.ingest(ev::entity_property(7, "targetLocalPos", arg::u8(128)), 5.0F);
  // The ev helpers have no builder for this event, so the payload is made from the event struct.
  t.ingest(DecodedPayload{krev_replays::analyzer::events::SetAmmoForWeapon{EntityId(7), 0, GameParamId(111), false}},
           5.5F);
  // The clock 6 given here and the duration 20 from the event together form the activation record
  // expected below.
  t.ingest(ev::consumable_used(7, ConsumableType::smokeGenerator, 20.0F), 6.0F);

  const WorldView view = t.battle.view();
  ASSERT_NE(view.vehicle(EntityId(7)), nullptr);
  EXPECT_EQ(view.vehicle(EntityId(7))->health, 1234.0F);
  EXPECT_EQ(view.aim_yaws(), (std::unordered_map<EntityId, float>{{EntityId(7), 0.0F}}));
  EXPECT_EQ(view.selected_ammo(), (std::unordered_map<EntityId, GameParamId>{{EntityId(7), GameParamId(111)}}));
  const ConsumableActivationRecord smoke{ConsumableType::smokeGenerator, 6.0F, 20.0F};
  EXPECT_EQ(view.consumable_activations(),
            (std::unordered_map<EntityId, std::vector<ConsumableActivationRecord>>{{EntityId(7), {smoke}}}));
}

}  // namespace
}  // namespace krev_battle_world
