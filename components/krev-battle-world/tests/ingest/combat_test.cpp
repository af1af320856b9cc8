// Ribbons, damage statistics, deaths, damage entries and the order of the ribbon panel.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bw_test/digest.hpp"
#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/ingest/combat.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "qh_test_log/capture.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;
namespace events = krev_replays::analyzer::events;
namespace nested = krev_replays::nested;
namespace rpc = dovuzeruro::rpc;
using rpc::RibbonKind;
using Counts = std::unordered_map<Ribbon, std::uint64_t>;

// Game ribbon ids of a few kinds.
constexpr std::int32_t kMainCaliberId = 1;
// Slots carry plain numbers like this one; the ingest code turns it into RibbonKind::Torpedo for
// the totals and the log.
constexpr std::int32_t kTorpedoId = 3;
// Counted as RibbonKind::Burn.
constexpr std::int32_t kBurnId = 6;
constexpr std::int32_t kBulgeId = 28;

// The count is a 64-bit integer here, while the slot read from it keeps 32 bits.
ArgValue slot(std::int32_t ribbon_id, std::int64_t count) {
  return arg::dict({{"ribbonId", arg::i32(ribbon_id)}, {"count", arg::i64(count)}});
}

// Puts "ribbons" in front of the path, so callers give only what follows: an empty path addresses
// the list itself, and {index} one slot in it.
DecodedPayload ribbons_update(std::vector<krev_replays::PathElement> path, krev_replays::NestedUpdate update) {
  path.insert(path.begin(), std::string("ribbons"));
  return ev::nested_property(1, "privateVehicleState", std::move(path), std::move(update));
}
// Replaces a whole slot, and the list grows if the index lies past its end.
DecodedPayload set_element(std::uint64_t index, ArgValue value) {
  return ribbons_update({}, nested::SetElement{index, std::move(value)});
}
// The first value goes to start and each further one to the next index.
DecodedPayload set_range(std::uint64_t start, std::vector<ArgValue> values) {
  return ribbons_update({}, nested::SetRange{start, std::move(values)});
}
// Goes one level deeper than set_element: the path names the slot and only its "count" key is set.
// It cannot create a slot.
DecodedPayload set_count(std::uint64_t index, ArgValue count) {
  return ribbons_update({index}, nested::SetKey{"count", std::move(count)});
}

TEST(Combat, CountsRibbonEventsOneByOne) {
  TestBattle t;
  t.ingest(ev::ribbon(RibbonKind::Citadel), 10.0F);
  t.ingest(ev::ribbon(RibbonKind::Citadel), 12.5F);
  // Ids without a known kind are counted under their own number, so 70 and 71 do not merge into
  // one unknown ribbon.
  t.ingest(ev::ribbon(Ribbon::unknown(70)), 13.0F);
  t.ingest(ev::ribbon(Ribbon::unknown(71)), 14.0F);
  EXPECT_EQ(t.world.res<SelfPlayerStats>().ribbon_counts,
            (Counts{{RibbonKind::Citadel, 2}, {Ribbon::unknown(70), 1}, {Ribbon::unknown(71), 1}}));
  const auto& log = t.world.res<RibbonLog>();
  // Every event gets its own log entry with a gain of 1, even when the same ribbon repeats.
  ASSERT_EQ(log.size(), 4U);
  EXPECT_EQ(log[0], (RibbonEvent{1, 10.0F, RibbonKind::Citadel}));
  EXPECT_EQ(log[1], (RibbonEvent{1, 12.5F, RibbonKind::Citadel}));
}

TEST(Combat, KeepsTheLatestDamageStatisticOfEachKey) {
  TestBattle t;
  using Weapon = rpc::DamageStatWeapon;
  using Category = rpc::DamageStatCategory;
  // The first two entries share weapon text and category and therefore one key. The other two
  // differ in just one part each, so both parts must belong to the key.
  const DamageStatEntry first{Weapon::from_str("SOMETHING_NEW"), Category::ENEMY, 3, 1500.0};
  const DamageStatEntry second{Weapon::from_str("SOMETHING_NEW"), Category::ENEMY, 4, 2100.0};
  const DamageStatEntry other_text{Weapon::from_str("SOMETHING_ELSE"), Category::ENEMY, 1, 10.0};
  const DamageStatEntry spot{Weapon::from_str("SOMETHING_NEW"), Category::SPOT, 1, 99.0};
  // An entry with another key stands between the two of the same key, so the later one has to win
  // by order in the event and not by being adjacent.
  t.ingest(DecodedPayload{events::DamageStat{{first, other_text, second}}}, 1.0F);
  // A later event adds its keys and leaves those of earlier events in place, hence three entries.
  t.ingest(DecodedPayload{events::DamageStat{{spot}}}, 2.0F);
  const auto& stats = t.world.res<SelfPlayerStats>().damage_stats;
  ASSERT_EQ(stats.size(), 3U);
  // The values are running totals: 2100 with a count of 4 replaces 1500 with 3, and they are not
  // added up to 3600.
  EXPECT_EQ(stats.at({second.weapon, second.category}), second);
  EXPECT_EQ(stats.at({other_text.weapon, other_text.category}), other_text);
  EXPECT_EQ(stats.at({spot.weapon, spot.category}), spot);
}

TEST(Combat, RecordsDeathsWithWhereTheVictimWas) {
  TestBattle t;
  // Three victims cover the cases: 500 has a world position and a minimap place, 501 only the
  // minimap place, and 502 has no entity at all.
  const Entity seen = entity_for_game_id(t.world, EntityId(500));
  t.world.insert(seen, Transform3d{{1, 2, 3}, {}, 50.0F});
  t.world.insert(seen, MinimapPlacement{std::nullopt, 0.25F, -0.5F});
  const Entity placed_only = entity_for_game_id(t.world, EntityId(501));
  t.world.insert(placed_only, MinimapPlacement{std::nullopt, 1.0F, 1.5F});
  // Taken after the set-up, so only the deaths themselves could change it.
  const std::size_t entities = t.world.entity_count();

  const auto cause = rpc::DeathReason::ARTILLERY;
  t.ingest(ev::vehicle_death(500, 600, cause), 100.0F);
  t.ingest(ev::vehicle_death(501, 600, cause), 101.0F);
  t.ingest(ev::vehicle_death(502, 600, cause), 102.0F);
  // A second death of the same victim with another killer: the kill log keeps both, the death
  // record only the later one.
  t.ingest(ev::vehicle_death(502, 601, rpc::DeathReason::TORPEDO), 103.0F);

  // Looking up where a victim was must not create an entity for the unknown id 502.
  EXPECT_EQ(t.world.entity_count(), entities);
  const auto& kills = t.world.res<KillLog>();
  ASSERT_EQ(kills.size(), 4U);
  // The record names the killer before the victim, the reverse of the event's argument order.
  EXPECT_EQ(kills[0], (KillRecord{cause, 100.0F, EntityId(600), EntityId(500)}));
  EXPECT_EQ(kills[3], (KillRecord{rpc::DeathReason::TORPEDO, 103.0F, EntityId(601), EntityId(502)}));
  const auto& deaths = t.world.res<DeathRecords>();
  ASSERT_EQ(deaths.size(), 3U);
  EXPECT_EQ(deaths.at(EntityId(500)), (DeathRecord{Vector3{1, 2, 3}, Vector2{0.25F, -0.5F}, 100.0F}));
  EXPECT_EQ(deaths.at(EntityId(501)), (DeathRecord{std::nullopt, Vector2{1.0F, 1.5F}, 101.0F}));
  // A victim without any known place still gets a record, here with the time of its second death.
  EXPECT_EQ(deaths.at(EntityId(502)), (DeathRecord{std::nullopt, std::nullopt, 103.0F}));
}

TEST(Combat, GroupsDamageEntriesByTheVehicleTheyName) {
  TestBattle t;
  // The log is keyed by the id inside each entry, while the event's own id, 7 here, goes into the
  // record. Both entries for 500 are kept apart and not summed to 125.
  t.ingest(DecodedPayload{events::DamagesOnShip{EntityId(7), {{500, 100.0F}, {501, 50.0F}, {500, 25.0F}}}}, 3.0F);
  t.ingest(DecodedPayload{events::DamagesOnShip{EntityId(8), {{500, 10.0F}}}}, 4.0F);
  const auto& log = t.world.res<DamageOnShipLog>();
  ASSERT_EQ(log.size(), 2U);
  // Entries follow the order of arrival, first within an event and then across events.
  EXPECT_EQ(
      log.at(EntityId(500)),
      (std::vector<DamageOnShip>{{100.0F, EntityId(7), 3.0F}, {25.0F, EntityId(7), 3.0F}, {10.0F, EntityId(8), 4.0F}}));
  EXPECT_EQ(log.at(EntityId(501)), (std::vector<DamageOnShip>{{50.0F, EntityId(7), 3.0F}}));
}

TEST(PrivateRibbons, GrowTheSlotListAndLogWhatTheTotalsGain) {
  TestBattle t;
  // These references are read again after each ingest, so they show the current state and not a
  // snapshot.
  const auto& stats = t.world.res<SelfPlayerStats>();
  const auto& log = t.world.res<RibbonLog>();
  // Setting index 3 in an empty list fills the slots 0 to 2 with zeros. Those add nothing to the
  // totals.
  t.ingest(set_element(3, slot(kBurnId, 2)), 10.0F);
  EXPECT_EQ(stats.ribbon_slots, (std::vector<RibbonSlot>{{0, 0}, {0, 0}, {0, 0}, {kBurnId, 2}}));
  EXPECT_EQ(stats.ribbon_counts, (Counts{{RibbonKind::Burn, 2}}));
  // A jump of 2 is one log entry with a gain of 2, not two entries.
  EXPECT_EQ(log, (RibbonLog{{2, 10.0F, RibbonKind::Burn}}));

  // Raising a count by 2 logs one gain of 2; lowering it logs nothing; a count below 1 reads as 0.
  t.ingest(set_count(3, arg::u8(4)), 11.0F);
  // From 4 down to 1: the total follows, but the log records gains only.
  t.ingest(set_count(3, arg::i32(1)), 12.0F);
  EXPECT_EQ(stats.ribbon_counts, (Counts{{RibbonKind::Burn, 1}}));
  t.ingest(set_count(3, arg::i64(-5)), 13.0F);
  EXPECT_EQ(stats.ribbon_slots[3], (RibbonSlot{kBurnId, 0}));
  // A ribbon whose total falls to 0 disappears from the map instead of staying with a 0.
  EXPECT_TRUE(stats.ribbon_counts.empty());
  // Wider integers keep their low 32 bits.
  t.ingest(set_count(3, arg::i64((std::int64_t{1} << 32) | 3)), 14.0F);
  // Only the set bit 32 is cut off, which leaves 3.
  EXPECT_EQ(stats.ribbon_slots[3], (RibbonSlot{kBurnId, 3}));
  // The last gain is 3 because the total had dropped to 0 before. Gains are measured against the
  // previous total, not against the highest one reached.
  EXPECT_EQ(log, (RibbonLog{{2, 10.0F, RibbonKind::Burn}, {2, 11.0F, RibbonKind::Burn}, {3, 14.0F, RibbonKind::Burn}}));
}

TEST(PrivateRibbons, RebuildTheTotalsFromTheSlotsAlone) {
  TestBattle t;
  const auto& stats = t.world.res<SelfPlayerStats>();
  const auto& log = t.world.res<RibbonLog>();
  // Counted by its event alone, so there is no slot that could bring it back when the totals are
  // rebuilt.
  t.ingest(ev::ribbon(RibbonKind::Frag), 5.0F);
  // The first slot update switches the totals to what the slots hold: one torpedo and nothing
  // else.
  t.ingest(set_element(0, slot(kTorpedoId, 1)), 6.0F);
  // The frag ribbon that no slot backs is gone from the totals; its event stays.
  EXPECT_EQ(stats.ribbon_counts, (Counts{{RibbonKind::Torpedo, 1}}));
  EXPECT_EQ(log.front(), (RibbonEvent{1, 5.0F, RibbonKind::Frag}));

  // A count for a slot past the end changes no slot but still rebuilds the totals.
  t.ingest(ev::ribbon(RibbonKind::Frag), 7.0F);
  t.ingest(set_count(9, arg::i32(5)), 8.0F);
  // Unlike setting a whole element, setting a count does not grow the list, so index 9 is ignored.
  EXPECT_EQ(stats.ribbon_slots.size(), 1U);
  EXPECT_EQ(stats.ribbon_counts, (Counts{{RibbonKind::Torpedo, 1}}));

  // A range: the value that is no slot keeps its slot and still uses up its index. Gains come sorted by
  // ribbon, unknown ribbons last by id, whatever the slot order.
  t.ingest(set_range(1, {slot(90, 1), slot(kBurnId, 7), arg::i32(3), slot(-3, 2), slot(kTorpedoId, 2),
                         slot(kMainCaliberId, 1)}),
           9.0F);
  // Only the first value changes a slot. The null dictionary leaves {90, 1} alone, and the one
  // without a "count" leaves {kBurnId, 7} alone instead of resetting it to 0. Slot 0 turns from
  // torpedo to burn.
  t.ingest(set_range(0, {slot(kBurnId, 1), arg::null_dict(), arg::dict({{"ribbonId", arg::i32(kBurnId)}})}), 9.5F);
  // The zero slot at index 3 is where the plain integer stood in the range: skipped, but its place
  // was used up.
  EXPECT_EQ(stats.ribbon_slots,
            (std::vector<RibbonSlot>{
                {kBurnId, 1}, {90, 1}, {kBurnId, 7}, {0, 0}, {-3, 2}, {kTorpedoId, 2}, {kMainCaliberId, 1}}));
  // Five gains from the first range and one from the second. Torpedoes go from 1 to 3, a gain of
  // 2, because slot 0 still held one at 9.0. At 9.5 burns go from 7 to 8, and the torpedo lost
  // from slot 0 is not logged.
  const std::vector<RibbonEvent> gains(log.end() - 6, log.end());
  EXPECT_EQ(gains, (std::vector<RibbonEvent>{{7, 9.0F, RibbonKind::Burn},
                                             {2, 9.0F, RibbonKind::Torpedo},
                                             {1, 9.0F, RibbonKind::MainCaliber},
                                             {2, 9.0F, Ribbon::unknown(-3)},
                                             {1, 9.0F, Ribbon::unknown(90)},
                                             {1, 9.5F, RibbonKind::Burn}}));
  // Burn is the sum of two slots, 1 and 7: several slots with the same id add up.
  EXPECT_EQ(stats.ribbon_counts, (Counts{{RibbonKind::Burn, 8},
                                         {RibbonKind::Torpedo, 2},
                                         {RibbonKind::MainCaliber, 1},
                                         {Ribbon::unknown(-3), 2},
                                         {Ribbon::unknown(90), 1}}));
}

TEST(PrivateRibbons, LeaveEveryOtherUpdateAlone) {
  TestBattle t;
  t.ingest(set_element(0, slot(kBurnId, 2)), 1.0F);
  // A ribbon without a slot serves as a tripwire. Any update that merely rebuilds the totals would
  // remove it, so the digest catches even a rebuild that changes no slot.
  t.ingest(ev::ribbon(RibbonKind::Frag), 2.0F);
  const auto before = digest(t.world);
  // Calls the ribbon handler directly, so an empty difference is due to the handler itself and not
  // to dispatch filtering the event out. The payload must be a NestedProperty, since the pointer
  // is not checked.
  const auto apply = [&](DecodedPayload event) {
    ingest_private_ribbons(t.world, *event.get_if<events::NestedProperty>(), 3.0F, t.battle.ingest_context());
  };
  // The right path under the wrong property.
  apply(ev::nested_property(1, "state", {std::string("ribbons")}, nested::SetElement{0, slot(kBurnId, 9)}));
  // The right property with a path that does not start with "ribbons": empty here, then another
  // name, then an index.
  apply(ev::nested_property(1, "privateVehicleState", {}, nested::SetElement{0, slot(kBurnId, 9)}));
  apply(ev::nested_property(1, "privateVehicleState", {std::string("other")}, nested::SetElement{0, slot(kBurnId, 9)}));
  apply(ev::nested_property(1, "privateVehicleState", {std::uint64_t{0}}, nested::SetElement{0, slot(kBurnId, 9)}));
  // A key set on the list itself names no slot.
  apply(ribbons_update({}, nested::SetKey{"count", arg::i32(9)}));
  apply(ribbons_update({}, nested::RemoveRange{0, 1}));
  // Within a slot only "count" is followed; a changed "ribbonId" is left alone.
  apply(ribbons_update({std::uint64_t{0}}, nested::SetKey{"ribbonId", arg::i32(kTorpedoId)}));
  // A slot has to be addressed by index, not by name.
  apply(ribbons_update({std::string("x")}, nested::SetKey{"count", arg::i32(9)}));
  // The last two have valid beginnings but the wrong shape: an element set inside a slot, and a
  // path that goes one step too deep.
  apply(ribbons_update({std::uint64_t{0}}, nested::SetElement{0, slot(kBurnId, 9)}));
  apply(ribbons_update({std::uint64_t{0}, std::string("count")}, nested::SetKey{"count", arg::i32(9)}));
  EXPECT_TRUE(changed_parts(before, digest(t.world)).empty());
}

TEST(PrivateRibbons, DropSlotsPastTheCapWithOneWarning) {
  qh_test::LogCapture logs({"krev_battle_world::ingest::combat"});
  TestBattle t;
  const auto& stats = t.world.res<SelfPlayerStats>();
  // The last index allowed; it grows the list to its full size.
  t.ingest(set_element(kMaxRibbonSlots - 1, slot(kBurnId, 1)), 1.0F);
  // One past the end, and the only drop that is logged.
  t.ingest(set_element(kMaxRibbonSlots, slot(kTorpedoId, 1)), 2.0F);
  // For this index a size computed as index + 1 would wrap to 0 and pass a check against the cap.
  t.ingest(set_element(std::numeric_limits<std::uint64_t>::max(), slot(kTorpedoId, 1)), 3.0F);
  // With this start the third value of the range would wrap round to index 0. It must be dropped
  // like the others and not overwrite the first slot.
  const std::uint64_t near_end = std::numeric_limits<std::uint64_t>::max() - 1;
  t.ingest(set_range(near_end, {slot(kTorpedoId, 1), slot(kTorpedoId, 1), slot(kTorpedoId, 1)}), 4.0F);
  // A range across the cap is applied in part: the first two values land in slots 254 and 255, and
  // only the third is dropped.
  t.ingest(set_range(kMaxRibbonSlots - 2, {slot(kMainCaliberId, 1), slot(kMainCaliberId, 1), slot(kTorpedoId, 1)}),
           5.0F);

  ASSERT_EQ(stats.ribbon_slots.size(), kMaxRibbonSlots);
  // The burn set at the start has been overwritten by the range, so it is missing from the totals
  // as well.
  EXPECT_EQ(stats.ribbon_slots.back(), (RibbonSlot{kMainCaliberId, 1}));
  EXPECT_EQ(stats.ribbon_counts, (Counts{{RibbonKind::MainCaliber, 2}}));
  // Several slots were dropped in three further updates, yet the warning stays the one for index
  // 256.
  ASSERT_EQ(logs.events().size(), 1U);
  EXPECT_EQ(logs.events()[0].level, spdlog::level::warn);
  EXPECT_EQ(logs.messages()[0],
            "dropping a ribbon slot at index 256: the list holds at most 256 slots (later drops are not logged)");
}

// Runs ribbon_order and keeps only the keys, with "-" for a ribbon that has none, so that tests
// can compare the order as plain text.
std::vector<std::string_view> panel_keys(const Counts& counts) {
  std::vector<std::string_view> keys;
  for (const RibbonCounter& counter : ribbon_order(counts)) {
    keys.push_back(Ribbon::game_key(counter.ribbon).value_or("-"));
  }
  return keys;
}

TEST(RibbonOrder, OrdersEveryKeyedRibbonForThePanel) {
  Counts all;
  // Each kind gets its own count, its number plus 1, so a count that ended up with the wrong
  // ribbon would show. Buff, for example, is kind 23 and has to keep 24.
  for (std::uint8_t kind = 0; kind < rpc::kRibbonKindCount; ++kind) {
    all.emplace(static_cast<RibbonKind>(kind), kind + 1U);
  }
  // The same number with both signs shows that unknown ids are ordered as signed values: -5 comes
  // before 5.
  all.emplace(Ribbon::unknown(5), 1);
  all.emplace(Ribbon::unknown(-5), 1);
  // clang-format off
  const std::vector<std::string_view> expected = {
      "RIBBON_ACID", "RIBBON_ACOUSTIC_HIT", "RIBBON_ACOUSTIC_HIT_VEHICLE_BLOCK", "RIBBON_ACOUSTIC_HIT_VEHICLE_CURR",
      "RIBBON_ACOUSTIC_HIT_VEHICLE_NEW", "RIBBON_AIM_PULSE_TORPEDO_PHOTON", "RIBBON_ASSIST", "RIBBON_BASE_CAPTURE",
      "RIBBON_BASE_CAPTURE_ASSIST", "RIBBON_BASE_DEFENSE", "RIBBON_BOMB", "RIBBON_BOMB_BULGE",
      "RIBBON_BOMB_NO_PENETRATION", "RIBBON_BOMB_OVER_PENETRATION", "RIBBON_BOMB_PENETRATION", "RIBBON_BOMB_RICOCHET",
      "RIBBON_BUILDING_KILL", "RIBBON_BURN", "RIBBON_CITADEL", "RIBBON_CRIT", "RIBBON_DBOMB",
      "RIBBON_DBOMB_FULL_DAMAGE", "RIBBON_DBOMB_PARTIAL_DAMAGE", "RIBBON_DEMINING_MINE", "RIBBON_DEMINING_MINEFIELD",
      "RIBBON_DETECTED", "RIBBON_DROP", "RIBBON_FLOOD", "RIBBON_FRAG", "RIBBON_MAIN_CALIBER",
      "RIBBON_MAIN_CALIBER_NO_PENETRATION", "RIBBON_MAIN_CALIBER_OVER_PENETRATION", "RIBBON_MAIN_CALIBER_PENETRATION",
      "RIBBON_MAIN_CALIBER_RICOCHET", "RIBBON_BULGE", "RIBBON_MINE", "RIBBON_MISSILE", "RIBBON_PHASER_LASER",
      "RIBBON_PLANE", "RIBBON_ROCKET", "RIBBON_ROCKET_BULGE", "RIBBON_ROCKET_NO_PENETRATION",
      "RIBBON_ROCKET_OVER_PENETRATION", "RIBBON_ROCKET_PENETRATION", "RIBBON_ROCKET_RICOCHET",
      "RIBBON_SECONDARY_CALIBER", "RIBBON_SHIELD", "RIBBON_SHIELD_HIT", "RIBBON_SHIELD_REMOVED", "RIBBON_SPLANE",
      "RIBBON_SUPPRESSED", "RIBBON_TORPEDO", "RIBBON_TORPEDO_PHOTON", "RIBBON_TORPEDO_PHOTON_HIT",
      "RIBBON_TORPEDO_PHOTON_SPLASH", "RIBBON_WAVE", "RIBBON_WAVE_CUT_WAVE", "RIBBON_WAVE_HIT_VEHICLE",
      "RIBBON_WAVE_KILL_TORPEDO", "SHOT_DOWN_MISSILE",
  };
  // clang-format on
  ASSERT_EQ(expected.size(), 60U);

  const auto order = ribbon_order(all);
  // Nothing may be lost for want of a key. Stopping here on a mismatch also protects the iterator
  // arithmetic below.
  ASSERT_EQ(order.size(), all.size());
  const auto keys = panel_keys(all);
  // The keys are in plain text order with one exception: RIBBON_BULGE stands behind the last main
  // caliber key and not between RIBBON_BUILDING_KILL and RIBBON_BURN.
  EXPECT_EQ(std::vector<std::string_view>(keys.begin(), keys.begin() + 60), expected);
  // The five ribbons without a game key come last, in ribbon order, with their counts.
  EXPECT_EQ(std::vector<RibbonCounter>(order.end() - 5, order.end()),
            (std::vector<RibbonCounter>{{RibbonKind::Buff, 24},
                                        {RibbonKind::AcousticHitSecond, 26},
                                        {RibbonKind::AcousticHitNeutral, 27},
                                        {Ribbon::unknown(-5), 1},
                                        {Ribbon::unknown(5), 1}}));
}

TEST(RibbonOrder, MovesTheBulgeOnlyAfterAMainCaliberRibbon) {
  // By text the bulge would come first. Any main caliber ribbon is enough to move it, here the
  // ricochet alone.
  EXPECT_EQ(panel_keys({{RibbonKind::Mine, 1}, {RibbonKind::Bulge, 1}, {RibbonKind::MainCaliberRicochet, 1}}),
            (std::vector<std::string_view>{"RIBBON_MAIN_CALIBER_RICOCHET", "RIBBON_BULGE", "RIBBON_MINE"}));
  // The move also passes over ribbons in between: the burn, which sorts after the bulge by text,
  // ends up before it.
  EXPECT_EQ(panel_keys({{RibbonKind::Burn, 1}, {RibbonKind::Bulge, 1}, {RibbonKind::MainCaliber, 1}}),
            (std::vector<std::string_view>{"RIBBON_BURN", "RIBBON_MAIN_CALIBER", "RIBBON_BULGE"}));
  // With no main caliber ribbon to follow, the bulge keeps its place in text order.
  EXPECT_EQ(
      panel_keys({{RibbonKind::Burn, 1}, {RibbonKind::Bulge, 1}, {RibbonKind::BuildingKill, 1}, {RibbonKind::Mine, 1}}),
      (std::vector<std::string_view>{"RIBBON_BUILDING_KILL", "RIBBON_BULGE", "RIBBON_BURN", "RIBBON_MINE"}));
  EXPECT_TRUE(ribbon_order({}).empty());
}

}  // namespace
}  // namespace krev_battle_world
