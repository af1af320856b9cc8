// The component layer: entities, components, resources and queries.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "krev_battle_world/ecs/query.hpp"
#include "krev_battle_world/ecs/world.hpp"
#include "qh_test_log/capture.hpp"

namespace krev_battle_world::ecs {
namespace {

struct Pos {
  int x = 0;
};
struct Vel {
  int dx = 0;
};
struct Name {
  std::string text;
};
// Empty types used as markers: they carry no data and matter only through their presence in a
// filter.
struct Marked {};
struct Hidden {};

// Used as a resource, and in the query test as a component type that no entity ever had.
struct Counter {
  int value = 0;
};
struct Log {
  std::vector<int> lines;
};
using TestWorld = World<Resources<Counter, Log>>;

template <class Range>
std::vector<int> xs(const Range& range) {
  std::vector<int> out;
  // Element 0 of each item is the entity, so the first queried component is at 1. Sorting frees
  // the expectations from the iteration order.
  for (auto item : range) out.push_back(std::get<1>(item).x);
  std::ranges::sort(out);
  return out;
}

TEST(Ecs, StaleHandlesAreDetectedAfterSlotReuse) {
  Registry r;
  const Entity a = r.spawn(Pos{1});
  ASSERT_TRUE(r.despawn(a));
  const Entity b = r.spawn(Pos{2});
  // The slot is used again, so only the generation tells the old handle from the new one.
  EXPECT_EQ(b.index, a.index);
  EXPECT_NE(b.generation, a.generation);
  EXPECT_FALSE(r.is_alive(a));
  EXPECT_EQ(r.get<Pos>(a), nullptr);
  EXPECT_FALSE(r.insert(a, Vel{3}));  // a checked no-op on the stale handle
  // The insert through the old handle must not reach the entity that now owns the slot.
  EXPECT_FALSE(r.has<Vel>(b));
  EXPECT_EQ(r.get<Pos>(b)->x, 2);
  EXPECT_EQ(r.entity_count(), 1U);
}

TEST(Ecs, DespawningADeadEntityWarnsAndChangesNothing) {
  // Has to exist before the first despawn, or the warnings would go unrecorded.
  qh_test::LogCapture logs({"krev_battle_world::ecs"});
  Registry r;
  const Entity a = r.spawn(Pos{1}, Marked{});
  const Entity b = r.spawn(Pos{2});
  EXPECT_TRUE(r.despawn(a));
  EXPECT_FALSE(r.despawn(a));
  // Index 99 was never handed out, which has to be handled like a dead entity.
  EXPECT_FALSE(r.despawn(Entity{99, 0}));
  // One warning for each failed despawn; the successful one logs nothing.
  ASSERT_EQ(logs.events().size(), 2U);
  EXPECT_EQ(logs.events()[0].level, spdlog::level::warn);
  EXPECT_EQ(r.get<Pos>(b)->x, 2);
  EXPECT_EQ(r.store<Marked>()->size(), 0U);
}

TEST(Ecs, ComponentsAreInsertedReplacedRemovedAndStampedWithTicks) {
  Registry r;
  const Entity e = r.spawn();
  EXPECT_FALSE(r.has<Pos>(e));
  // Tick 0 stands for a component that is not there.
  EXPECT_EQ(r.changed_tick<Pos>(e), 0U);
  ASSERT_TRUE(r.insert(e, Pos{1}));
  const Tick inserted = r.changed_tick<Pos>(e);
  // The store's revision moves with every change and only then.
  std::uint64_t revision = r.store<Pos>()->revision();
  // Compares the revision with the last one noted and then notes the new one, so each call reports
  // only what happened since the call before.
  const auto moved = [&] {
    const bool grew = r.store<Pos>()->revision() > revision;
    revision = r.store<Pos>()->revision();
    return grew;
  };
  // Without this step a later change could carry the same tick as the insertion, and the EXPECT_GT
  // below would fail.
  r.advance_tick();
  EXPECT_EQ(r.get<Pos>(e)->x, 1);  // reading leaves the tick
  EXPECT_EQ(r.changed_tick<Pos>(e), inserted);
  EXPECT_FALSE(moved());
  r.get_mut<Pos>(e)->x = 5;
  EXPECT_GT(r.changed_tick<Pos>(e), inserted);
  EXPECT_TRUE(moved());
  ASSERT_TRUE(r.insert(e, Pos{7}));  // replaces
  EXPECT_TRUE(moved());
  EXPECT_EQ(r.get<Pos>(e)->x, 7);
  EXPECT_EQ(r.store<Pos>()->size(), 1U);
  EXPECT_TRUE(r.remove<Pos>(e));
  EXPECT_TRUE(moved());
  EXPECT_FALSE(r.remove<Pos>(e));
  // A removal that finds nothing is not a change, so the revision stays where it is.
  EXPECT_FALSE(moved());
  // An entity outlives its last component; only despawn ends it.
  EXPECT_TRUE(r.is_alive(e));
}

TEST(Ecs, RemovalKeepsTheOtherValuesOfAStore) {
  Registry r;
  std::vector<Entity> entities;
  for (int i = 0; i < 5; ++i) entities.push_back(r.spawn(Pos{i}, Name{std::to_string(i)}));
  // Entity 1 leaves both stores and entity 3 only the Name store. Both gaps are before the last
  // value, so the remaining handles must still find their own values however the store closes
  // them.
  r.despawn(entities[1]);
  r.remove<Name>(entities[3]);
  for (int i : {0, 2, 3, 4}) EXPECT_EQ(r.get<Pos>(entities[static_cast<std::size_t>(i)])->x, i);
  EXPECT_EQ(r.get<Name>(entities[4])->text, "4");
  EXPECT_EQ(r.get<Name>(entities[3]), nullptr);
}

TEST(Ecs, QueriesFilterByComponentsAndMarkers) {
  Registry r;
  r.spawn(Pos{1});
  r.spawn(Pos{2}, Vel{20}, Marked{});
  r.spawn(Pos{3}, Vel{30}, Marked{}, Hidden{});
  r.spawn(Pos{4}, Vel{40}, Name{"four"});
  // Has no Pos, so it appears only in the Vel queries further down.
  r.spawn(Vel{50}, Marked{});

  EXPECT_EQ(xs(query<Of<Pos>>(r).iter(r)), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(xs(query<Of<Pos, Vel>>(r).iter(r)), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(xs(query<Of<Pos, Vel>, With<Marked>>(r).iter(r)), (std::vector<int>{2, 3}));
  // Of the marked entities 2 and 3, the latter is also Hidden and drops out.
  EXPECT_EQ(xs(query<Of<Pos, Vel>, With<Marked>, Without<Hidden>>(r).iter(r)), (std::vector<int>{2}));
  EXPECT_EQ(xs(query<Of<Pos>, With<>, Without<Vel>>(r).iter(r)), (std::vector<int>{1}));
  // A filter over a type that never had a value excludes nothing and requires everything.
  EXPECT_EQ((query<Of<Pos>, With<>, Without<Counter>>(r).iter(r).count()), 4U);
  EXPECT_TRUE((query<Of<Pos>, With<Counter>>(r).iter(r).empty()));

  int seen = 0;
  // Items unpack as the entity followed by the components in the order given to Of.
  for (auto [entity, pos, vel, name] : query<Of<Pos, Vel, Name>>(r).iter(r)) {
    EXPECT_EQ(pos.x, 4);
    EXPECT_EQ(vel.dx, 40);
    EXPECT_EQ(name.text, "four");
    EXPECT_TRUE(r.is_alive(entity));
    ++seen;
  }
  EXPECT_EQ(seen, 1);

  // Adds 1 to each marked Vel, hidden or not: 20, 30 and 50 become 21, 31 and 51, while the
  // unmarked 40 stays.
  query<Of<Vel>, With<Marked>>(r).for_each_mut(r, [](Entity, Vel& v) { v.dx += 1; });
  std::vector<int> dxs;
  for (auto [e, v] : query<Of<Vel>>(r).iter(r)) dxs.push_back(v.dx);
  std::ranges::sort(dxs);
  EXPECT_EQ(dxs, (std::vector<int>{21, 31, 40, 51}));
}

TEST(Ecs, PreparedQueriesSeeLayoutsThatAppearAfterPreparation) {
  Registry r;
  // Prepared while the registry is empty, so it knows no layouts yet.
  PreparedQuery<Of<Pos, Name>, With<Marked>> q(r);
  EXPECT_TRUE(q.iter(r).empty());
  const Entity e = r.spawn(Pos{1}, Name{"a"}, Marked{});
  EXPECT_TRUE(q.iter(r).empty());  // not refreshed yet
  q.refresh(r);
  EXPECT_EQ(q.iter(r).count(), 1U);
  ASSERT_TRUE(q.get(r, e).has_value());
  EXPECT_EQ(std::get<1>(*q.get(r, e)).text, "a");
  r.remove<Marked>(e);
  // No refresh is needed here: get must notice by itself that the entity no longer matches.
  EXPECT_FALSE(q.get(r, e).has_value());
  r.despawn(e);
  EXPECT_FALSE(q.get(r, e).has_value());
}

TEST(EcsDeathTest, PreparedQueriesRefuseAnotherWorld) {
  Registry a;
  Registry b;
  PreparedQuery<Of<Pos>> q(a);
  // Both refreshing and iterating must abort on a foreign registry, even one that is just as empty
  // as its own.
  EXPECT_DEATH(q.refresh(b), "other than its own");
  EXPECT_DEATH((void)q.iter(b), "other than its own");
  // A moved world keeps its identity; the moved-from one does not pass for it.
  Registry moved = std::move(a);
  // Identity moves along with the contents, so the query stays usable without being prepared
  // again.
  EXPECT_TRUE(q.is_bound_to(moved));
  EXPECT_DEATH((void)q.iter(a), "other than its own");  // NOLINT(bugprone-use-after-move)
}

TEST(Ecs, ResourcesExistFromTheStartAndCarryChangeTicks) {
  TestWorld w;
  EXPECT_EQ(w.res<Counter>().value, 0);
  EXPECT_EQ(w.resource_changed_tick<Counter>(), 0U);
  // Moves the tick off 0, so that a stamped resource can be told from an untouched one.
  w.advance_tick();
  w.res_mut<Log>().lines.push_back(1);
  EXPECT_EQ(w.resource_changed_tick<Log>(), w.tick());
  EXPECT_EQ(w.resource_changed_tick<Counter>(), 0U);
  int count = 0;
  // Visits both resources, including the Counter that was never written.
  w.resources().for_each([&](const auto&) { ++count; });
  EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace krev_battle_world::ecs
