// The entity index, presence intervals and the entity leave.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "bw_test/digest.hpp"
#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/ingest/index.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;

const EntityId kShip(7);

// An id without any record gives an empty list, so a test can compare directly whether or not an
// interval was ever opened. The result is a copy and does not follow later changes to the world.
std::vector<PresenceInterval> intervals_of(const ComponentWorld& world, EntityId id) {
  const auto& all = world.res<EntityPresence>().intervals;
  const auto it = all.find(id);
  return it == all.end() ? std::vector<PresenceInterval>{} : it->second;
}

TEST(EntityIndex, SpawnsOneEntityPerGameId) {
  TestBattle t;
  const Entity a = entity_for_game_id(t.world, kShip);
  EXPECT_EQ(entity_for_game_id(t.world, kShip), a);
  EXPECT_EQ(t.world.get<GameId>(a)->id, kShip);
  // Two lookups of one id must leave one entity. The count is taken before id 8 adds a second.
  EXPECT_EQ(t.world.entity_count(), 1U);
  EXPECT_NE(entity_for_game_id(t.world, EntityId(8)), a);
}

TEST(Presence, FollowsSightingsEntriesAndLeaves) {
  struct Step {
    enum Kind { Seen, Entered, Left } kind;
    float clock;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // An interval whose end is nullopt is still open.
    std::vector<PresenceInterval> intervals;
    float last_seen;
  };
  const Case cases[] = {
      {"a gap above 10 s closes at the last sighting", {{Step::Entered, 100}, {Step::Seen, 111}}, {{100, 100.0F}}, 111},
      {"a gap of exactly 10 s keeps it open", {{Step::Entered, 100}, {Step::Seen, 110}}, {{100, std::nullopt}}, 110},
      {"an earlier sighting never moves last_seen back",
       {{Step::Entered, 5}, {Step::Seen, 9}, {Step::Seen, 3}},
       {{5, std::nullopt}},
       9},
      {"closed at the leave, reopened at the next entry",
       {{Step::Entered, 5}, {Step::Left, 20}, {Step::Entered, 25}},
       {{5, 20.0F}, {25, std::nullopt}},
       25},
      {"an entry after a long silence closes the old interval first",
       {{Step::Entered, 5}, {Step::Entered, 30}},
       {{5, 5.0F}, {30, std::nullopt}},
       30},
      {"an entry while open opens nothing", {{Step::Entered, 5}, {Step::Entered, 8}}, {{5, std::nullopt}}, 8},
      {"a sighting never opens an interval", {{Step::Seen, 5}, {Step::Seen, 30}}, {}, 30},
      {"a closed interval is not reopened by sightings",
       {{Step::Entered, 5}, {Step::Seen, 7}, {Step::Seen, 17.5F}, {Step::Seen, 18}},
       {{5, 7.0F}},
       18},
      {"a leave without an open interval changes nothing", {{Step::Seen, 5}, {Step::Left, 6}}, {}, 5},
  };
  // In the row with sightings at 7, 17.5 and 18, the silence of 10.5 s closes the interval at 7,
  // and the sighting at 18 then only moves last_seen. A gap of exactly 10 s does not close.
  for (const Case& c : cases) {
    // Each row needs its own world, since intervals and last_seen carry over from step to step.
    TestBattle t;
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case Step::Seen: mark_entity_seen(t.world, kShip, s.clock); break;
        case Step::Entered: mark_entity_entered(t.world, kShip, s.clock); break;
        // A leave ends the interval at its own clock without applying the silence rule: entered at
        // 5 and left at 20 gives {5, 20}. It does not count as a sighting either, as the last row
        // keeps last_seen at 5 after a leave at 6.
        case Step::Left: mark_entity_left(t.world, kShip, s.clock); break;
      }
    }
    EXPECT_EQ(intervals_of(t.world, kShip), c.intervals) << c.name;
    EXPECT_EQ(t.world.res<EntityPresence>().last_seen.at(kShip), c.last_seen) << c.name;
  }
}

TEST(Presence, ThePreStepClosesBeforeThePositionStepRuns) {
  TestBattle t;
  mark_entity_entered(t.world, kShip, 5.0F);
  t.ingest(ev::position(kShip.value(), {1, 0, 1}), 7.0F);
  t.ingest(ev::position(kShip.value(), {2, 0, 2}), 17.5F);
  // At 17.5 the silence since 7.0 is 10.5 s, so the interval must end at 7.0. Were the new
  // sighting stored first, the gap would measure zero and the interval would stay open.
  EXPECT_EQ(intervals_of(t.world, kShip), (std::vector<PresenceInterval>{{5.0F, 7.0F}}));
  EXPECT_EQ(t.world.res<EntityPresence>().last_seen.at(kShip), 17.5F);
}

TEST(Presence, PresentThroughoutCoversClosedAndOpenIntervals) {
  EntityPresence p;
  p.intervals[kShip] = {{5.0F, 20.0F}, {25.0F, std::nullopt}};
  p.last_seen[kShip] = 40.0F;
  // Both bounds are inclusive: the range may be exactly the interval.
  EXPECT_TRUE(p.present_throughout(kShip, 5.0F, 20.0F));
  EXPECT_TRUE(p.present_throughout(kShip, 26.0F, 40.0F));  // the open one ends at the last sighting
  EXPECT_FALSE(p.present_throughout(kShip, 26.0F, 41.0F));
  EXPECT_FALSE(p.present_throughout(kShip, 15.0F, 30.0F));  // no single interval covers the gap
  // A range that ends before it starts is never covered, even inside an interval.
  EXPECT_FALSE(p.present_throughout(kShip, 10.0F, 9.0F));
  EXPECT_FALSE(p.present_throughout(EntityId(99), 0.0F, 0.0F));
  p.last_seen.clear();
  // Without a last sighting the open interval has no known end and covers nothing. The closed one
  // carries its own end and still answers, here for a range of zero length.
  EXPECT_FALSE(p.present_throughout(kShip, 26.0F, 27.0F));
  EXPECT_TRUE(p.present_throughout(kShip, 6.0F, 6.0F));
}

TEST(EntityLeave, DespawnsSmokeAndBuffZonesAndKeepsShips) {
  TestBattle t;
  const Entity smoke = entity_for_game_id(t.world, EntityId(20));
  ASSERT_TRUE(t.world.insert(smoke, SmokeScreen{}));
  const Entity buff = entity_for_game_id(t.world, EntityId(21));
  ASSERT_TRUE(t.world.insert(buff, BuffZone{}));
  const Entity ship = entity_for_game_id(t.world, kShip);
  ASSERT_TRUE(t.world.insert(ship, Vehicle{}));
  ASSERT_TRUE(t.world.insert(ship, Transform3d{}));
  // The buff zone gets no presence, so its leave is tested on an id that was never marked as
  // entered.
  mark_entity_entered(t.world, kShip, 1.0F);
  mark_entity_entered(t.world, EntityId(20), 1.0F);

  t.ingest(ev::entity_leave(20), 3.0F);
  t.ingest(ev::entity_leave(21), 3.0F);
  t.ingest(ev::entity_leave(kShip.value()), 4.0F);

  EXPECT_FALSE(t.world.is_alive(smoke));
  EXPECT_FALSE(t.world.is_alive(buff));
  // The index entries must go together with the entities, or a later lookup would return a dead
  // entity.
  EXPECT_FALSE(t.world.res<GameEntityIndex>().contains(EntityId(20)));
  EXPECT_FALSE(t.world.res<GameEntityIndex>().contains(EntityId(21)));
  // The smoke screen's presence is not touched on that path.
  EXPECT_EQ(intervals_of(t.world, EntityId(20)), (std::vector<PresenceInterval>{{1.0F, std::nullopt}}));
  EXPECT_TRUE(t.world.is_alive(ship));
  EXPECT_TRUE(t.world.has<Vehicle>(ship));
  // Only the position goes. The entity and its Vehicle stay, so what is known about the ship
  // outlasts its leaving.
  EXPECT_FALSE(t.world.has<Transform3d>(ship));
  EXPECT_EQ(intervals_of(t.world, kShip), (std::vector<PresenceInterval>{{1.0F, 4.0F}}));

  // A later event for the smoke screen's id gets a fresh entity.
  const Entity again = entity_for_game_id(t.world, EntityId(20));
  // The index makes a new entity, and none of the old components come back with it.
  EXPECT_NE(again, smoke);
  EXPECT_FALSE(t.world.has<SmokeScreen>(again));
}

TEST(EntityLeave, OfAnUnknownIdOnlyClosesPresence) {
  TestBattle t;
  mark_entity_entered(t.world, EntityId(30), 1.0F);
  t.ingest(ev::entity_leave(30), 2.0F);
  // Id 30 has presence but no entity, and id 31 has neither.
  t.ingest(ev::entity_leave(31), 2.0F);
  EXPECT_EQ(intervals_of(t.world, EntityId(30)), (std::vector<PresenceInterval>{{1.0F, 2.0F}}));
  // Neither marking presence nor handling a leave may create an entity just by looking the id up.
  EXPECT_EQ(t.world.entity_count(), 0U);
  EXPECT_TRUE(t.world.res<GameEntityIndex>().empty());
}

}  // namespace
}  // namespace krev_battle_world
