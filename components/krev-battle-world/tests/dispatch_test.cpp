// The ingest dispatch: which steps run for which kind, in which order.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "bw_test/digest.hpp"
#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/ingest/dispatch.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;
namespace events = krev_replays::analyzer::events;
using Steps = std::vector<std::string_view>;

// Ingests one payload into a fresh battle and returns the names of the steps that ran, so no call
// is affected by an earlier one.
Steps steps_of(krev_replays::analyzer::DecodedPayload event) {
  TestBattle t;
  Steps steps;
  IngestContext context = t.battle.ingest_context();
  // The context keeps only a pointer, so the vector has to outlive the ingest call.
  context.step_trace = &steps;
  ingest_event(std::move(event), t.world, context, 1.0F);
  return steps;
}

TEST(Dispatch, RunsTheStepsOfEachKindInOrder) {
  // The trace lists steps that ran, not steps that changed something: no entity 1 exists in this
  // fresh battle, yet all four are expected. Vector equality makes the order part of the check.
  EXPECT_EQ(
      steps_of(ev::entity_property(1, "teamId", arg::i8(1))),
      (Steps{"mark_entity_seen", "ingest_vehicle_property", "ingest_zone_team_property", "ingest_match_property"}));
  EXPECT_EQ(steps_of(ev::arena_state(7, {})), (Steps{"ingest_arena_id", "ingest_arena_players"}));
  // Nested updates are not expected to mark the entity as seen, unlike plain property updates.
  EXPECT_EQ(steps_of(ev::nested_property(1, "state", {}, krev_replays::nested::RemoveRange{})),
            (Steps{"ingest_nested_zone_update", "ingest_private_ribbons"}));
  EXPECT_EQ(steps_of(ev::position(1, {})), (Steps{"mark_entity_seen", "ingest_position"}));
  EXPECT_EQ(steps_of(ev::player_orientation(1, {})), (Steps{"mark_entity_seen", "ingest_player_orientation"}));
  EXPECT_EQ(steps_of(ev::base_player_create(1, {})), (Steps{"mark_entity_seen", "ingest_player_create"}));
  EXPECT_EQ(steps_of(ev::entity_enter(1)), (Steps{"mark_entity_seen"}));
  // Leaving must not count as a sighting, so mark_entity_seen is absent here, while entering above
  // runs nothing else.
  EXPECT_EQ(steps_of(ev::entity_leave(1)), (Steps{"ingest_entity_leave"}));
  EXPECT_EQ(steps_of(ev::entity_create(1, "Vehicle")), (Steps{"ingest_entity_create"}));
  EXPECT_EQ(steps_of(ev::chat(1, 2, "battle_team", "hi")), (Steps{"ingest_chat"}));
  EXPECT_EQ(steps_of(ev::zone_position(1, {})), (Steps{"ingest_zone_position"}));
  EXPECT_EQ(steps_of(krev_replays::analyzer::DecodedPayload{events::BattleResults{}}),
            (Steps{"ingest_battle_results"}));
}

TEST(Dispatch, ReachesAStepForEachOfTheThirtyEightKinds) {
  using krev_replays::analyzer::DecodedPayload;
  // One payload of every kind; the kinds that have steps must each run at least one.
  std::size_t with_steps = 0;
  std::size_t kinds = 0;
  for (std::size_t i = 0; i < std::variant_size_v<DecodedPayload::Variant>; ++i) {
    DecodedPayload payload;
    // emplace needs its index at compile time, but i is known only at run time. The fold therefore
    // tries every index and emplaces the one that matches: for i = 3 only emplace<3> runs. The
    // trailing 0 gives both branches the same type. Every alternative has to be default
    // constructible.
    [&]<std::size_t... I>(std::index_sequence<I...>) { ((I == i ? (payload.value.emplace<I>(), 0) : 0), ...); }
    (std::make_index_sequence<std::variant_size_v<DecodedPayload::Variant>>{});
    ++kinds;
    // Even an empty payload has to reach its steps, because dispatch goes by kind and not by
    // content.
    if (!steps_of(std::move(payload)).empty()) ++with_steps;
  }
  // Of the 49 kinds, 11 have no step. Adding a kind, or giving an ignored one its first step,
  // means changing these numbers.
  EXPECT_EQ(kinds, 49U);
  EXPECT_EQ(with_steps, 38U);
}

TEST(Dispatch, IgnoredKindsLeaveTheWorldUnchanged) {
  TestBattle t;
  // Entity 1 is created before the digest is taken, so the unknown method below addresses an
  // entity that exists.
  t.ingest(ev::entity_create(1, "Vehicle"), 1.0F);
  const auto before = digest(t.world);
  t.ingest(ev::unknown_method(1, "onSomethingNew"), 2.0F);
  t.ingest(krev_replays::analyzer::DecodedPayload{events::Invalid{"m", "r"}}, 2.0F);
  t.ingest(krev_replays::analyzer::DecodedPayload{events::CameraMode{}}, 2.0F);
  t.ingest(krev_replays::analyzer::DecodedPayload{events::ShootOnClient{}}, 2.0F);
  t.ingest(krev_replays::analyzer::DecodedPayload{events::CheckGamePing{}}, 2.0F);
  // Calls whose player states do not read are dropped whole, the arena id with them.
  using krev_replays::analyzer::PlayerStates;
  t.ingest(krev_replays::analyzer::DecodedPayload{events::ArenaStateReceived{7, PlayerStates::from_pickle("junk"), {}}},
           2.0F);
  t.ingest(krev_replays::analyzer::DecodedPayload{events::NewPlayerSpawnedInBattle{{}, PlayerStates::from_pickle("")}},
           2.0F);
  // changed_parts names the parts of the world that differ between two digests; an empty list
  // means that none did.
  EXPECT_EQ(changed_parts(before, digest(t.world)), std::vector<std::string>{});
}

TEST(Dispatch, EntityEnterOnlyRecordsASighting) {
  TestBattle t;
  const auto before = digest(t.world);
  t.ingest(ev::entity_enter(9), 4.0F);
  // No other part may change, so entering must not create an entity for id 9.
  EXPECT_EQ(changed_parts(before, digest(t.world)), std::vector<std::string>{"EntityPresence"});
  EXPECT_EQ(t.world.res<EntityPresence>().last_seen.at(EntityId(9)), 4.0F);
  // The sighting sets the last seen clock but opens no presence interval.
  EXPECT_FALSE(t.world.res<EntityPresence>().intervals.contains(EntityId(9)));
}

}  // namespace
}  // namespace krev_battle_world
