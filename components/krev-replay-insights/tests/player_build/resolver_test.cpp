/*
 * Feeds ids and modifiers to the resolver and checks which parameters were found, which variant
 * each ability slot took, how charges and times were scaled and what was logged. Many cases go
 * through resolve(), which fills in the arguments a case does not need, against a provider from
 * build_provider(). Modifiers from upgrades, captain skills and signals are gathered into totals,
 * and the charges and times of the slots follow from these. Some cases drive ModifierTotals
 * directly, to see the scaling rules without a build around them.
 */
#include "krev_replay_insights/player_build/resolver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "build_fixture.hpp"
#include "qh_test_log/capture.hpp"

namespace {

using namespace build_test;
using namespace krev_replay_insights::player_build;
using namespace std::chrono_literals;

// Has to equal the name the resolver logs under, or the capture below sees no events.
const std::string kTarget = "krev_replay_insights::player_build::resolver";

// The unit list is fixed to kShip and the unknown 999. A unit is looked up whatever its kind, so
// an inventory from this helper has one unit. The argument order differs from
// build_inventory_from_facts, where the abilities come near the end.
std::optional<BuildInventory> resolve(const gp::GameMetadataProvider& provider, std::uint64_t ship,
                                      const std::vector<GameParamId>& abilities,
                                      const std::vector<GameParamId>& modernization = {},
                                      const std::vector<GameParamId>& exteriors = {},
                                      std::optional<GameParamId> captain = std::nullopt,
                                      const std::vector<std::uint8_t>& skills = {},
                                      Species species = Species::Cruiser) {
  return build_inventory_from_facts(provider, GameParamId{ship}, ids({kShip, 999}), modernization, captain, skills,
                                    exteriors, abilities, species);
}

TEST(BuildResolution, ResolvesListsAndNeedsAKnownShip) {
  const auto provider = build_provider();
  EXPECT_FALSE(resolve(*provider, 12345, ids({kRepair})).has_value());

  // A ship parameter of another kind keeps its lists and modifiers but has no slots.
  auto unit = resolve(*provider, kNotVehicle, ids({kRepair}), ids({kUpgrade, 999, kUpgrade}), ids({kSignal}));
  ASSERT_TRUE(unit.has_value());
  EXPECT_TRUE(unit->slots.empty());
  ASSERT_EQ(unit->units.size(), 1U);                   // 999 is unknown
  EXPECT_EQ(unit->modernizations.size(), 2U);          // a repeated id is resolved twice...
  ASSERT_EQ(unit->modifier_totals.scoped.size(), 2U);  // ...and applied twice
  // The two copies of the upgrade and the one signal.
  EXPECT_EQ(unit->applied_modifiers.size(), 3U);
  // Additional charges are summed under their modifier name instead of being multiplied.
  EXPECT_EQ(unit->modifier_totals.addends.at("additionalConsumables"), 1.0F);
  EXPECT_EQ(unit->ship->index, "UNIT9");

  // An empty ability list is valid: the inventory exists and just has no slots.
  auto none = resolve(*provider, kShip, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->slots.empty());
  EXPECT_EQ(none->species, Species::Cruiser);
}

TEST(BuildResolution, PicksVariantsByTheShipTableAndKeepsSlotIndexes) {
  const auto provider = build_provider();
  qh_test::LogCapture log({kTarget});
  // Slot 0 unknown, slot 1 damage control named Variant2 by the table, slot 2 beyond the table (Default),
  // slot 3 a modernization, slot 4 an ability without Default.
  auto inventory = resolve(*provider, kShip, ids({777, kDamageControl, kRepair, kUpgrade, kNoDefault}));
  ASSERT_TRUE(inventory.has_value());
  // Slots that cannot be resolved are dropped, not left empty, so the position in this list and
  // slot_index differ: the first entry is slot 1.
  ASSERT_EQ(inventory->slots.size(), 2U);
  const ResolvedSlot& dc = inventory->slots[0];
  EXPECT_EQ(dc.slot_index, 1U);
  EXPECT_EQ(dc.variant_name, "Variant2");
  // Default would have left this unset, since its -1 means unlimited.
  EXPECT_EQ(dc.charges, 3U);
  EXPECT_EQ(dc.consumable_type, ConsumableType::crashCrew);
  EXPECT_EQ(dc.ability_name, "PCY002");
  EXPECT_EQ(inventory->slots[1].slot_index, 2U);
  EXPECT_EQ(inventory->slots[1].variant_name, "Default");

  const auto events = log.events();
  // One event for each of the three dropped slots, in slot order. An unknown id is logged at trace
  // level, a parameter of the wrong kind at debug level.
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[0].level, spdlog::level::trace);
  EXPECT_EQ(events[0].message,
            "resolve_slots: gp.game_param_by_id returned None ability_id=777 ship=SHIPX01 slot_index=0");
  EXPECT_EQ(events[1].level, spdlog::level::debug);
  EXPECT_EQ(events[1].message,
            "resolve_slots: param is not an Ability ability_id=300 ship=SHIPX01 slot_index=3 ability_param_index=MODA "
            "ability_param_type=Modernization");
  EXPECT_EQ(events[2].message,
            "resolve_slots: ability has no matching variant category ability_id=202 ship=SHIPX01 slot_index=4 "
            "ability_param_index=PCY003 variant_name=Default available_variants=[\"Special\"]");

  // Without a table every slot takes Default: damage control is then unlimited.
  auto bare = resolve(*provider, kBareShip, ids({kDamageControl}), {}, {}, std::nullopt, {}, Species::Destroyer);
  ASSERT_EQ(bare->slots.size(), 1U);
  EXPECT_EQ(bare->slots[0].variant_name, "Default");
}

TEST(BuildResolution, ChargesSaturateAndUnlimitedStaysUnlimited) {
  struct Case {
    std::int32_t base;
    std::vector<float> additions;  // additionalConsumables signals
    // No value means unlimited.
    std::optional<std::uint32_t> charges;
    std::uint32_t additional;
  };
  const std::vector<Case> cases = {
      {2, {1.0F}, 3U, 1U},
      {2, {-5.0F}, 2U, 0U},  // a negative sum is floored at 0
      {std::numeric_limits<std::int32_t>::max(), {}, 2147483647U, 0U},
      {-1, {1.0F}, std::nullopt, 0U},  // unlimited ignores additional charges
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    // Charges and signals vary by case, so each case registers its own ability and signals in a
    // new provider.
    std::vector<gp::Param> extra;
    gp::Ability ability;
    ability.categories["Default"] = category("regenCrew", c.base, 1.0F, 1.0F);
    extra.push_back(param(900, "PCYT", "PCYT", ability));
    std::vector<GameParamId> signals;
    for (std::size_t i = 0; i < c.additions.size(); ++i) {
      gp::Exterior signal;
      signal.modifiers = {modifier("additionalConsumables", c.additions[i])};
      extra.push_back(param(910 + i, "EXTT", "EXTT", signal));
      signals.push_back(GameParamId{910 + i});
    }
    const auto provider = build_provider(std::move(extra));
    auto inventory = resolve(*provider, kBareShip, ids({900}), {}, signals);
    ASSERT_EQ(inventory->slots.size(), 1U);
    EXPECT_EQ(inventory->slots[0].charges, c.charges);
    // Base charges and final charges are unset together, for an unlimited ability.
    EXPECT_EQ(inventory->slots[0].base_charges.has_value(), c.charges.has_value());
    EXPECT_EQ(inventory->slots[0].additional_charges, c.additional);
  }

  // Base charges at the top of u32 plus one saturate.
  ModifierTotals totals;
  // A modifier that starts with a consumable type counts for that type alone: regenCrew gets 1 and
  // crashCrew stays at 0.
  totals.apply_modifier(modifier("regenCrewAdditionalConsumables", 1.0F), Species::Cruiser);
  EXPECT_EQ(totals.additional_consumables("regenCrew"), 1U);
  EXPECT_EQ(totals.additional_consumables("crashCrew"), 0U);
  // 1e12 does not fit in 32 bits. It has to be clamped to the largest value, because converting an
  // out-of-range float to an integer is undefined in C++.
  totals.apply_modifier(modifier("additionalConsumables", 1e12F), Species::Cruiser);
  EXPECT_EQ(totals.additional_consumables("crashCrew"), 4294967295U);
}

TEST(BuildResolution, ModifiersScaleTimesByTypeAndClass) {
  ModifierTotals totals;
  totals.apply_modifier(modifier("ConsumableReloadTime", 0.5F, {"crashCrew"}), Species::Cruiser);
  totals.apply_modifier(modifier("reloadFactor", 0.8F), Species::Cruiser);  // a plain multiplier, no reload effect
  totals.apply_modifier(modifier("regenCrewReloadCoeff", 0.9F), Species::Cruiser);
  totals.apply_modifier(modifier("ConsumablesWorkTime", 2.0F), Species::Cruiser);
  totals.apply_modifier(modifier("regenerationHPSpeed", 1.5F), Species::Cruiser);
  EXPECT_EQ(totals.multipliers.at("reloadFactor"), 0.8F);
  // crashCrew is excluded from the 0.5 and stays at 1.0, while rls takes it. regenCrew takes both
  // the general and its own factor: 0.5 x 0.9 = 0.45.
  EXPECT_FLOAT_EQ(totals.consumable_reload_factor("crashCrew"), 1.0F);
  EXPECT_FLOAT_EQ(totals.consumable_reload_factor("rls"), 0.5F);
  EXPECT_FLOAT_EQ(totals.consumable_reload_factor("regenCrew"), 0.45F);
  EXPECT_FLOAT_EQ(totals.consumable_work_time_factor("rls"), 2.0F);
  EXPECT_FLOAT_EQ(totals.regeneration_factor(), 1.5F);
  // With an exclusion list the same name does act on reload. rls is excluded and keeps its 0.5,
  // while crashCrew, which was excluded from the first modifier, now gets 0.5 from this one.
  totals.apply_modifier(modifier("reloadFactor", 0.5F, {"rls"}), Species::Cruiser);
  EXPECT_FLOAT_EQ(totals.consumable_reload_factor("rls"), 0.5F);
  EXPECT_FLOAT_EQ(totals.consumable_reload_factor("crashCrew"), 0.5F);

  // The value is picked by class; a class outside the six takes 1.0.
  gp::CrewSkillModifier per_class = modifier("ConsumablesWorkTime", 1.0F);
  per_class.auxiliary = 3.0F;
  ModifierTotals auxiliary;
  auxiliary.apply_modifier(per_class, Species::Auxiliary);
  EXPECT_EQ(auxiliary.consumable_work_time_factor("x"), 3.0F);
  per_class.destroyer = 7.0F;
  ModifierTotals other;
  other.apply_modifier(per_class, Species::Submarine);
  other.apply_modifier(per_class, Species::Hull);
  // The submarine value is still 1.0 and Hull is not among the six classes, so the product is 1.0
  // x 1.0. The 3.0 for auxiliaries and 7.0 for destroyers must not leak in.
  EXPECT_EQ(other.consumable_work_time_factor("x"), 1.0F);

  // Upgrade (reload 0.9 except crashCrew), captain skill 3 (work time 1.1), signal (+1 charge), in that order.
  const auto provider = build_provider();
  // The captain has no skill 9, so that entry adds no modifier.
  auto inventory = resolve(*provider, kShip, ids({kRepair, kDamageControl}), ids({kUpgrade}), ids({kSignal}),
                           GameParamId{kCaptain}, {3, 9});
  ASSERT_EQ(inventory->slots.size(), 2U);
  ASSERT_NE(inventory->captain, nullptr);
  ASSERT_EQ(inventory->applied_modifiers.size(), 3U);
  EXPECT_EQ(inventory->applied_modifiers[1].name, "ConsumablesWorkTime");
  const ResolvedSlot& repair = inventory->slots[0];
  // Two base charges plus one from the signal.
  EXPECT_EQ(repair.charges, 3U);
  // The match is exact to the nanosecond. 1.1F lies slightly above 1.1, but 20 x 1.1F rounded to
  // float is exactly 22 s; carried on in double it would be about 477 ns longer. In the same way
  // 80 x 0.9F rounds to 72 s.
  EXPECT_EQ(repair.work_time, SlotDuration(22'000'000'000));
  EXPECT_EQ(repair.reload_time, 72s);
  EXPECT_EQ(repair.regeneration_hp_speed, 0.5F);
  EXPECT_EQ(inventory->slots[1].reload_time, 40s);  // crashCrew is excluded from the upgrade

  // An unknown captain adds no skills.
  auto unknown = resolve(*provider, kShip, ids({kRepair}), {}, {}, GameParamId{4242}, {3});
  EXPECT_EQ(unknown->captain, nullptr);
  EXPECT_TRUE(unknown->applied_modifiers.empty());
  // The learned numbers are kept as given, even though no captain was found to look them up in.
  EXPECT_EQ(unknown->captain_skills, std::vector<std::uint8_t>{3});
}

TEST(BuildResolution, NegativeAndNanTimesBecomeZeroAndSlotsAreCapped) {
  std::vector<gp::Param> extra;
  gp::Ability odd;
  // Durations are whole nanoseconds, and converting NaN to an integer is undefined, so it has to
  // be caught before the conversion.
  odd.categories["Default"] = category("rls", 1, -4.0F, std::nanf(""));
  extra.push_back(param(900, "PCYN", "PCYN", odd));
  const auto provider = build_provider(std::move(extra));
  auto inventory = resolve(*provider, kBareShip, ids({900}));
  ASSERT_EQ(inventory->slots.size(), 1U);
  EXPECT_EQ(inventory->slots[0].work_time, SlotDuration::zero());
  EXPECT_EQ(inventory->slots[0].reload_time, SlotDuration::zero());

  // Slot indexes are one byte: a list from a replay with more slots never repeats an index.
  std::vector<GameParamId> many(300, GameParamId{kRepair});
  auto capped = resolve(*provider, kBareShip, many);
  ASSERT_EQ(capped->slots.size(), kMaxSlots);
  // All 300 abilities resolve, so the cap leaves indexes 0 to 255. In one byte the next entry
  // would wrap round to index 0.
  EXPECT_EQ(capped->slots.back().slot_index, 255U);
}

TEST(BuildResolution, TextAndSecondsHelpers) {
  EXPECT_EQ(number_or_unknown(std::nullopt), "unknown");
  EXPECT_EQ(number_or_unknown(0U), "0");
  // The largest 32-bit value must print as a plain positive number, not as -1 or as the word for
  // unlimited.
  EXPECT_EQ(number_or_unknown(4294967295U), "4294967295");
  // The result is a float in seconds, so the half second is kept.
  EXPECT_EQ(duration_seconds(3500ms), 3.5F);
  EXPECT_EQ(duration_seconds(SlotDuration::zero()), 0.0F);
}

}  // namespace
