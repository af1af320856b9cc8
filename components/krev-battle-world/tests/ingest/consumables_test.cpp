// Consumable uses and the slot charges they count against.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bw_test/digest.hpp"
#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/ingest/index.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;
using dovuzeruro::rpc::ConsumableType;
namespace events = krev_replays::analyzer::events;

// The ship most tests here use, both in the seeding and in the events; the two must agree, or a
// use would land on another entity.
constexpr std::uint32_t kShip = 10;

// `index` sets both the slot's position field and the ability name, so two slots of one kind still
// differ. No `max_charges` means a slot without a limit, which is not the same as a limit of 0.
ConsumableSlot slot(ConsumableType kind, std::optional<std::uint32_t> max_charges, std::uint8_t index) {
  ConsumableSlot s;
  // The name is copied out while `kind` still holds its value; it is moved from two lines below.
  s.consumable_type_name = std::string(kind.name());
  s.ability_name = "PCY" + std::to_string(index);
  s.kind = std::move(kind);
  s.max_charges = max_charges;
  s.work_time = 20.0F;
  s.reload_time = 60.0F;
  s.slot_index = index;
  return s;
}

// Seeds the ship's slots before any event, so that each `use()` goes through the normal ingest and
// the counts can be read back from the world. The readers look the entity up anew on each call, so
// they show the state after the latest event.
struct Battle : TestBattle {
  explicit Battle(std::vector<ConsumableSlot> slots) { battle.insert_for_game_id(EntityId(kShip), std::move(slots)); }
  void use(ConsumableType kind, float duration, float clock) {
    ingest(ev::consumable_used(kShip, std::move(kind), duration), clock);
  }
  const Consumables& consumables() const {
    // `at()` throws for an id that is not in the index, and the component is dereferenced
    // unchecked, so this is for seeded ships only.
    return *world.get<Consumables>(world.res<GameEntityIndex>().at(EntityId(kShip)));
  }
  std::vector<std::uint32_t> used() const {
    std::vector<std::uint32_t> out;
    for (const auto& s : consumables().slots) out.push_back(s.used);
    return out;
  }
};

TEST(ConsumableUsed, OnANewEntityCreatesItWithTheUse) {
  TestBattle t;
  std::array<std::uint8_t, 16> detail{};
  // Marking the first and the last byte shows that the whole array arrives, in order.
  detail[0] = 2;
  detail[15] = 0xAB;
  // Nothing was seeded for id 77, so the entity and its index entry can only come from this event,
  // and its slot list stays empty.
  t.ingest(DecodedPayload{events::ConsumableUsed{EntityId(77), ConsumableType::rls, detail, 25.0F}}, 30.0F);

  const Entity entity = t.world.res<GameEntityIndex>().at(EntityId(77));
  EXPECT_EQ(*t.world.get<GameId>(entity), GameId{EntityId(77)});
  EXPECT_EQ(*t.world.get<Consumables>(entity), (Consumables{{{ConsumableType::rls, detail, 30.0F, 25.0F}}, {}}));
}

TEST(ConsumableUsed, CountsUsesAgainstTheFirstSlotOfTheKindWithAChargeLeft) {
  Battle b({slot(ConsumableType::regenCrew, 2, 0), slot(ConsumableType::smokeGenerator, std::nullopt, 1),
            slot(ConsumableType::regenCrew, 1, 2)});
  // The uses come at clocks 10, 20 and 30. The first two fill slot 0, so its end is 20 + 28 = 48;
  // the third passes over the smoke slot to slot 2 and ends at 30 + 28 = 58.
  for (int i = 0; i < 3; ++i) b.use(ConsumableType::regenCrew, 28.0F, 10.0F * static_cast<float>(i + 1));
  EXPECT_EQ(b.used(), (std::vector<std::uint32_t>{2, 0, 1}));
  EXPECT_EQ(b.consumables().slots[0].active_until, 48.0F);
  EXPECT_EQ(b.consumables().slots[2].active_until, 58.0F);
  EXPECT_FALSE(b.consumables().slots[1].active_until.has_value());

  // Every slot is out of charges: the use is still recorded.
  b.use(ConsumableType::regenCrew, 28.0F, 40.0F);
  EXPECT_EQ(b.used(), (std::vector<std::uint32_t>{2, 0, 1}));
  ASSERT_EQ(b.consumables().uses.size(), 4U);
  EXPECT_EQ(b.consumables().uses.back().clock, 40.0F);

  // A slot without a limit takes every use; the latest use sets active_until even when it ends earlier.
  b.use(ConsumableType::smokeGenerator, 100.0F, 50.0F);
  // The use at 50 would last until 150, yet this one sets the end to 65 and the next to 75: the
  // end is overwritten, not kept at the maximum.
  b.use(ConsumableType::smokeGenerator, 5.0F, 60.0F);
  b.use(ConsumableType::smokeGenerator, 5.0F, 70.0F);
  EXPECT_EQ(b.used(), (std::vector<std::uint32_t>{2, 3, 1}));
  EXPECT_EQ(b.consumables().slots[1].active_until, 75.0F);
}

TEST(ConsumableUsed, KindsTheConstantsDoNotNameShareTextSlots) {
  Battle b({slot(ConsumableType::crashCrew, std::nullopt, 0), slot(ConsumableType::other("4711"), 1, 1),
            slot(ConsumableType::from_str("newGadget"), std::nullopt, 2)});
  // Its text matches neither slot, but it takes the single charge of slot 1. The "4711" use that
  // follows therefore goes to slot 2, although slot 1 carries its exact text.
  b.use(ConsumableType::from_str("somethingElse"), 10.0F, 1.0F);
  b.use(ConsumableType::other("4711"), 10.0F, 2.0F);
  EXPECT_EQ(b.used(), (std::vector<std::uint32_t>{0, 1, 1})) << "the first text slot with a charge left, any text";

  b.use(ConsumableType::sonar, 10.0F, 3.0F);
  EXPECT_EQ(b.used(), (std::vector<std::uint32_t>{0, 1, 1})) << "a named kind never takes a text slot";
}

TEST(ConsumableUsed, UseCountSaturates) {
  ConsumableSlot full = slot(ConsumableType::rls, std::nullopt, 0);
  // One more use would wrap a plain 32-bit counter to 0, and the slot would look unused.
  full.used = std::numeric_limits<std::uint32_t>::max();
  Battle b({full});
  b.use(ConsumableType::rls, 10.0F, 5.0F);
  EXPECT_EQ(b.used(), std::vector<std::uint32_t>{std::numeric_limits<std::uint32_t>::max()});
  EXPECT_EQ(b.consumables().slots[0].active_until, 15.0F);
  // The seeding's own fields stay as they were.
  ConsumableSlot expected = full;
  // Comparing the whole slot also covers the names, times and limit, which the two checks above do
  // not look at.
  expected.active_until = 15.0F;
  EXPECT_EQ(b.consumables().slots[0], expected);
}

TEST(ConsumableUsed, AnEntityThatIsGoneStoresNothing) {
  TestBattle t;
  const Entity entity = entity_for_game_id(t.world, EntityId(kShip));
  t.world.despawn(entity);
  // Taken after the despawn, so the comparison shows only what the use itself does.
  const auto before = digest(t.world);
  t.ingest(ev::consumable_used(kShip, ConsumableType::rls, 10.0F), 1.0F);
  EXPECT_EQ(changed_parts(before, digest(t.world)), std::vector<std::string>{});
}

TEST(ConsumableUsed, MarksTheComponentChanged) {
  Battle b({slot(ConsumableType::rls, 3, 0)});
  b.use(ConsumableType::rls, 10.0F, 1.0F);
  const Entity entity = b.world.res<GameEntityIndex>().at(EntityId(kShip));
  // Readers that look for changes by tick would miss the use if the slot were altered without
  // marking the component.
  EXPECT_EQ(b.world.changed_tick<Consumables>(entity), b.world.tick());
}

}  // namespace
}  // namespace krev_battle_world
