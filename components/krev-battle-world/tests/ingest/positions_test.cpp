// World positions, minimap placements, and the positions of smoke screens and weather zones.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bw_test/digest.hpp"
#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "krev_battle_world/ingest/positions.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;
using krev_replays::analyzer::MinimapVision;

// Places entities through position, orientation, minimap and zone packets and checks the component
// each of them writes. The fixture adds ships with a chosen team and visibility, as minimap
// records copy those flags and the perspective filter reads the team. Its lookup goes through
// GameEntityIndex and gives null both for an unknown id and for an entity without a placement, so
// a test can check that a record was skipped without knowing whether the entity exists.
struct Positions : TestBattle {
  Entity ship(std::uint32_t id, std::int8_t team, std::optional<std::uint32_t> visibility = std::nullopt,
              bool invisible = false) {
    const Entity e = entity_for_game_id(world, EntityId{id});
    VehicleState state;
    state.props.team_id = team;
    state.props.visibility_flags = visibility;
    state.props.is_invisible = invisible;
    world.insert(e, state);
    return e;
  }
  const MinimapPlacement* placement(std::uint32_t id) const {
    const auto& index = world.res<GameEntityIndex>();
    const auto it = index.find(EntityId{id});
    return it == index.end() ? nullptr : world.get<MinimapPlacement>(it->second);
  }
};

// The two flags are the ones that make the ingest keep an earlier place: no_position for a record
// without coordinates and lost for a ship that went out of sight.
MinimapVision vision(std::uint32_t id, float x, float y, float heading, bool no_position = false, bool lost = false) {
  return MinimapVision{EntityId{id}, x, y, heading, no_position, lost, false};
}

TEST(Positions, APositionPlacesTheEntityCreatingItWhenNew) {
  Positions t;
  // Id 7 is not known yet, so this packet has to create the entity and enter it in the index
  // before it can place it.
  t.ingest(ev::position(7, {1, 2, 3}, 0.5F), 4.0F);
  const Entity e = t.world.res<GameEntityIndex>().at(EntityId{7});
  EXPECT_EQ(*t.world.get<GameId>(e), GameId{EntityId{7}});
  // Yaw is the first rotation component, and the clock is that of the packet.
  EXPECT_EQ(*t.world.get<Transform3d>(e), (Transform3d{{1, 2, 3}, {0.5F, 0, 0}, 4.0F}));

  // Within one packet the later position wins; both carry the packet's clock.
  t.ingest(ev::position(7, {5, 6, 7}, 1.0F), 9.0F);
  // Orientation packets write the same Transform3d as position packets, so they replace the
  // position as well as the yaw.
  t.ingest(ev::player_orientation(7, {8, 9, 10}, 2.0F), 9.0F);
  EXPECT_EQ(*t.world.get<Transform3d>(e), (Transform3d{{8, 9, 10}, {2.0F, 0, 0}, 9.0F}));
}

TEST(Positions, AnOrientationRelativeToAParentChangesNothing) {
  Positions t;
  const auto before = digest(t.world);
  // The first digest was taken before this, so a new tick alone must not count as a changed part.
  t.world.advance_tick();
  // The last argument is the parent. Coordinates relative to a parent are no world position, and
  // entity 7 must not even be created for them.
  const auto payload = ev::player_orientation(7, {1, 2, 3}, 0, 5);
  ingest_player_orientation(t.world, std::get<events::PlayerOrientation>(payload.value), 1.0F,
                            t.battle.ingest_context());
  EXPECT_EQ(changed_parts(before, digest(t.world)), std::vector<std::string>{});
}

TEST(Positions, MinimapVisionKeepsTheLastPlaceOfAShipOutOfSight) {
  Positions t;
  t.ship(1, 0, 3U, true);
  t.ingest(ev::minimap_vision({vision(1, 10, 20, 90)}), 50.0F);
  // The visibility flags and the last value come from the ship's state, the rest from the record.
  EXPECT_EQ(*t.placement(1), (MinimapPlacement{3U, 10, 20, 90, 50.0F, true, true}));

  // The record's 0, 0 and -180 are dropped in favour of the stored 10, 20 and 90. The clock still
  // moves to 60 and the ship is no longer marked visible.
  t.ingest(ev::minimap_vision({vision(1, 0, 0, -180, false, true)}), 60.0F);
  EXPECT_EQ(*t.placement(1), (MinimapPlacement{3U, 10, 20, 90, 60.0F, false, true}));
  t.ingest(ev::minimap_vision({vision(1, 0, 0, -180, true, false)}), 61.0F);
  EXPECT_EQ(t.placement(1)->clock, 61.0F);
  EXPECT_EQ(t.placement(1)->x, 10.0F);

  // A ship never placed before takes the record's own values; without a ship state nothing of it is known.
  t.ingest(ev::minimap_vision({vision(2, -1.5F, 0.25F, 45, true)}), 62.0F);
  EXPECT_EQ(*t.placement(2), (MinimapPlacement{std::nullopt, -1.5F, 0.25F, 45, 62.0F, false, false}));
}

TEST(Positions, ThePerspectiveFilterSkipsShipsOfOtherTeams) {
  Positions t;
  t.ship(1, 0);
  t.ship(2, 1);
  t.ship(3, -1);
  // With team 1 as the perspective, the ships of teams 0 and -1 get no placement at all.
  t.battle.perspective_filter = 1;
  t.ingest(ev::minimap_vision({vision(1, 1, 1, 0), vision(2, 2, 2, 0), vision(3, 3, 3, 0), vision(4, 4, 4, 0)}), 5.0F);
  EXPECT_EQ(t.placement(1), nullptr);
  EXPECT_NE(t.placement(2), nullptr);
  EXPECT_EQ(t.placement(3), nullptr);
  EXPECT_NE(t.placement(4), nullptr);  // no ship state: not filtered

  t.battle.perspective_filter = static_cast<std::uint64_t>(-1);  // a signed team widened to 64 bits
  // The filter now holds 18446744073709551615. Ship 3 matches only if its signed -1 is widened
  // with its sign, not read as 255.
  t.ingest(ev::minimap_vision({vision(3, 3, 3, 0)}), 6.0F);
  EXPECT_NE(t.placement(3), nullptr);
}

TEST(Positions, ZonePositionsMoveSmokeScreensAndWeatherZonesOnly) {
  Positions t;
  const Entity smoke = entity_for_game_id(t.world, EntityId{10});
  t.world.insert(smoke, SmokeScreen{});
  t.world.insert(smoke, SmokeScreenState{{{1, 1, 1}}, 5, {1, 1, 1}});
  const Entity weather = entity_for_game_id(t.world, EntityId{11});
  t.world.insert(weather, WeatherZone{});
  t.world.insert(weather, WeatherZoneData{"fog", EntityId{11}, GameParamId{3}, {}, 50});
  const Entity building = entity_for_game_id(t.world, EntityId{12});
  t.world.insert(building, Building{});
  // A building has an entity and a state of its own, so it shows that being known is not enough to
  // be moved by a zone packet.
  t.world.insert(building, BuildingState{});

  t.ingest(ev::zone_position(10, {4, 5, 6}), 1.0F);
  t.ingest(ev::zone_position(11, {7, 8, 9}), 1.0F);
  // Only the current position changes; the list of points and the radius stay as they were.
  EXPECT_EQ(*t.world.get<SmokeScreenState>(smoke), (SmokeScreenState{{{1, 1, 1}}, 5, {4, 5, 6}}));
  EXPECT_EQ(*t.world.get<WeatherZoneData>(weather),
            (WeatherZoneData{"fog", EntityId{11}, GameParamId{3}, {7, 8, 9}, 50}));

  const auto before = digest(t.world);
  t.ingest(ev::zone_position(12, {1, 2, 3}), 2.0F);
  // Entity 13 is unknown, and a zone position must not create it.
  t.ingest(ev::zone_position(13, {1, 2, 3}), 2.0F);
  EXPECT_EQ(changed_parts(before, digest(t.world)), std::vector<std::string>{});
}

}  // namespace
}  // namespace krev_battle_world
