// Minimap squadrons and wards.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bw_test/digest.hpp"
#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/ingest/dispatch.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;
namespace events = krev_replays::analyzer::events;

// Both ids need more than 32 bits, so they must be carried as 64-bit values throughout.
constexpr std::uint64_t kSquadron = 0x1'0000'0001;
constexpr std::uint64_t kWard = 0x2'0000'0002;

DecodedPayload add_squadron(std::uint64_t id, std::uint32_t team, float x, float y) {
  return DecodedPayload{events::AddMinimapSquadron{id, team, GameParamId(5005), x, y, EntityId(42)}};
}
DecodedPayload update_squadron(std::uint64_t id, float x, float y) {
  // Carries entity 43 where the add carries 42, which lets a test see whose value is kept.
  return DecodedPayload{events::UpdateMinimapSquadron{id, x, y, EntityId(43)}};
}
DecodedPayload remove_squadron(std::uint64_t id) {
  return DecodedPayload{events::RemoveMinimapSquadron{id, EntityId(42)}};
}
DecodedPayload add_ward(std::uint64_t id, float radius, std::uint32_t owner) {
  return DecodedPayload{events::WardAdded{id, Vector3{1, 2, 3}, radius, owner, EntityId(44)}};
}
DecodedPayload remove_ward(std::uint64_t id) { return DecodedPayload{events::WardRemoved{id, EntityId(44)}}; }

// Applies single events with a chosen clock and perspective filter, and looks up squadrons by id.
struct Battle : TestBattle {
  void apply(DecodedPayload event, float clock, std::optional<std::uint64_t> filter = std::nullopt) {
    // Each event gets its own tick, so a change tick shows which event wrote a component last.
    world.advance_tick();
    IngestContext context = battle.ingest_context();
    context.perspective_filter = filter;
    ingest_event(std::move(event), world, context, clock);
  }
  // Gives nullopt for an id missing from the index, which tells a removed squadron from a present
  // one.
  std::optional<Entity> squadron(std::uint64_t id) const {
    const auto& index = world.res<SquadronIndex>();
    const auto it = index.find(id);
    return it == index.end() ? std::nullopt : std::optional<Entity>(it->second);
  }
};

TEST(Squadrons, AddThenUpdatesMoveOneEntity) {
  Battle b;
  b.apply(add_squadron(kSquadron, 1, 0.1F, 0.2F), 5.0F);
  b.apply(update_squadron(kSquadron, 0.3F, 0.4F), 6.0F);
  b.apply(update_squadron(kSquadron, 0.5F, 0.6F), 7.5F);

  ASSERT_TRUE(b.squadron(kSquadron));
  const Entity entity = *b.squadron(kSquadron);
  EXPECT_EQ(b.world.entity_count(), 1U);
  EXPECT_TRUE(b.world.has<Plane>(entity));
  // The squadron is reached through SquadronIndex by its minimap id, and carries no GameId.
  EXPECT_FALSE(b.world.has<GameId>(entity));
  // Position and clock come from the last update. Team, parameter and entity 42 still come from
  // the add, although the updates named entity 43.
  EXPECT_EQ(*b.world.get<PlaneState>(entity),
            (PlaneState{kSquadron, 1, GameParamId(5005), 0.5F, 0.6F, EntityId(42), 7.5F}));
  // Holds because the last update ran in the current tick.
  EXPECT_EQ(b.world.changed_tick<PlaneState>(entity), b.world.tick());

  // A repeated add refreshes the same entity.
  b.apply(add_squadron(kSquadron, 2, 0.7F, 0.8F), 9.0F);
  // The add overwrites the state in place, so handles taken before it stay valid.
  EXPECT_EQ(b.squadron(kSquadron), entity);
  EXPECT_EQ(b.world.get<PlaneState>(entity)->team_id, 2U);
  EXPECT_EQ(b.world.get<PlaneState>(entity)->clock, 9.0F);
}

TEST(Squadrons, UpdatesAndRemovalsOfUnknownIdsDoNothing) {
  Battle b;
  const auto before = digest(b.world);
  b.apply(update_squadron(kSquadron, 0.3F, 0.4F), 1.0F);
  b.apply(remove_squadron(kSquadron), 2.0F);
  b.apply(remove_ward(kWard), 2.0F);
  // An update for an unknown id must not create a squadron either.
  EXPECT_EQ(changed_parts(before, digest(b.world)), std::vector<std::string>{});
}

TEST(Squadrons, RemovalIsGuardedByThePerspectiveFilter) {
  struct Case {
    std::optional<std::uint64_t> filter;
    bool with_state;
    bool removed;
  };
  // Filter 1 matches this squadron and lets the removal through, filter 2 blocks it, and no filter
  // removes always. In the last case filter 2 has no PlaneState to compare with, so the removal
  // goes ahead.
  for (const Case c :
       {Case{1, true, true}, Case{2, true, false}, Case{std::nullopt, true, true}, Case{2, false, true}}) {
    Battle b;
    b.apply(add_squadron(kSquadron, 1, 0.1F, 0.2F), 1.0F);
    const Entity entity = *b.squadron(kSquadron);
    // Takes away only the state; the entity and its index entry remain for the removal to find.
    if (!c.with_state) b.world.remove<PlaneState>(entity);
    b.apply(remove_squadron(kSquadron), 2.0F, c.filter);
    EXPECT_EQ(!b.squadron(kSquadron), c.removed) << c.filter.value_or(0) << " " << c.with_state;
    // Index and entity have to agree: either both are gone or both remain.
    EXPECT_EQ(!b.world.is_alive(entity), c.removed);
  }

  // The same id after a removal gets a new entity.
  Battle b;
  b.apply(add_squadron(kSquadron, 1, 0.1F, 0.2F), 1.0F);
  const Entity first = *b.squadron(kSquadron);
  b.apply(remove_squadron(kSquadron), 2.0F);
  b.apply(add_squadron(kSquadron, 1, 0.1F, 0.2F), 3.0F);
  // The removed entity is not revived, so a handle kept from before does not reach the new
  // squadron.
  EXPECT_NE(b.squadron(kSquadron), first);
  EXPECT_EQ(b.world.entity_count(), 1U);
}

TEST(Wards, AddReplacesAndRemoveForgets) {
  Battle b;
  b.apply(add_ward(kWard, 3.0F, 7), 1.0F);
  // Same id with another radius and owner: the later values win, and still only one entity exists.
  b.apply(add_ward(kWard, 4.5F, 8), 2.0F);
  ASSERT_EQ(b.world.res<WardIndex>().size(), 1U);
  const Entity entity = b.world.res<WardIndex>().at(kWard);
  EXPECT_TRUE(b.world.has<Ward>(entity));
  EXPECT_FALSE(b.world.has<GameId>(entity));
  EXPECT_EQ(*b.world.get<WardState>(entity), (WardState{kWard, Vector3{1, 2, 3}, 4.5F, 8}));
  EXPECT_EQ(b.world.entity_count(), 1U);

  b.apply(remove_ward(kWard), 3.0F, 99);  // no guard for wards
  EXPECT_FALSE(b.world.is_alive(entity));
  // The index entry has to go together with the entity, or a later lookup would return a dead
  // handle.
  EXPECT_TRUE(b.world.res<WardIndex>().empty());
  const auto before = digest(b.world);
  // A second removal finds no entry and must leave the world as it is.
  b.apply(remove_ward(kWard), 4.0F);
  EXPECT_EQ(changed_parts(before, digest(b.world)), std::vector<std::string>{});
}

}  // namespace
}  // namespace krev_battle_world
