// The small rules of the frame builder: map transform, time to win, colours, bar parts, repair state,
// connection state, ordering, positions and trail points.

#include "krev_minimap_renderer/renderer/frame_utils.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_world.hpp"

namespace krev_minimap_renderer {
namespace {

using namespace mm_test;

// The map square is centred on the world origin and drawn 768 pixels wide, so a 2400-unit map has
// a scale of 768 / 2400 = 0.32. World x 1200 gives 384 + 1200 * 0.32 = 768, while z runs the other
// way: -1200 lands on the bottom edge and 1200 on the top.
TEST(MapTransform, PlacesWorldPointsAndLengths) {
  struct Case {
    double x, z;
    Point expected;
  } cases[] = {{0, 0, {384, 384}}, {1200, -1200, {768, 768}}, {-1200, 1200, {0, 0}}};
  for (const Case& c : cases) {
    EXPECT_EQ(map_transform(c.x, c.z, 2400), c.expected) << c.x << "," << c.z;
  }
  // Lengths use the same scale without the centre offset: 300 * 0.32 = 96. The result is an
  // integer, so NaN becomes 0 and a huge radius stops at the largest 32-bit value instead of
  // overflowing in the conversion.
  EXPECT_EQ(map_radius(300, 2400), 96);
  EXPECT_EQ(map_radius(std::numeric_limits<double>::quiet_NaN(), 2400), 0);
  EXPECT_EQ(map_radius(1e30, 2400), std::numeric_limits<std::int32_t>::max());
  EXPECT_NEAR(decode_packed(TestWorld::packed(1000)), 1000, 0.01);
}

// The time is the missing score divided by the rate: 125 points at 1 per second are 125 s, shown
// as 2:05. A score at or past the goal gives 0:00 even at rate 0, while a goal that cannot be
// reached, with a zero, negative or NaN rate, gives dashes. In the last row the plain difference
// win - score would overflow, and the time is held at the largest 64-bit number of seconds, which
// splits into 153722867280912930 minutes and 7 seconds.
TEST(FrameUtils, FormatsTheTimeToReachTheWinScore) {
  struct Case {
    std::int64_t score, win;
    double rate;
    const char* expected;
  } cases[] = {
      {875, 1000, 1.0, "2:05"}, {1000, 1000, 1.0, "0:00"}, {1200, 1000, 0.0, "0:00"},
      {0, 1000, 0.0, "-:--"},   {0, 1000, -1.0, "-:--"},   {0, 1000, std::nan(""), "-:--"},
      {999, 1000, 0.6, "0:02"}, {0, 60, 1.0, "1:00"},      {INT64_MIN, INT64_MAX, 1e-300, "153722867280912930:07"}};
  for (const Case& c : cases) EXPECT_EQ(format_time_to_reach(c.score, c.win, c.rate), c.expected) << c.score;
}

TEST(FrameUtils, ScalesColoursAndSplitsHealthBars) {
  // Each channel is scaled by itself, so 0x10, 0x20 and 0x30 halve to 0x08, 0x10 and 0x18. Factors
  // are held to 0..1, which keeps a channel from spilling into its neighbour, and NaN counts as 0.
  EXPECT_EQ(scale_rgb(0x102030, 0.5F), 0x081018U);
  EXPECT_EQ(scale_rgb(0x102030, 1.5F), 0x102030U);
  EXPECT_EQ(scale_rgb(0xFFFFFF, -1.0F), 0U);
  EXPECT_EQ(scale_rgb(0xFF8001, std::nanf("")), 0U);

  // The bar is measured against the last argument, 30000: health is 12000 / 30000 = 0.4 and heal
  // 4000 / 30000. The heal is taken out of the 9000, leaving 5000 / 30000 for the rest.
  const auto f = hp_bar_fractions(12000, 9000, 4000, 30000);
  EXPECT_FLOAT_EQ(f.health, 0.4F);
  EXPECT_NEAR(f.heal, 0.13333F, 1e-5);
  EXPECT_NEAR(f.rest, 0.16667F, 1e-5);
  // A maximum of zero gives an empty bar rather than a division by zero.
  const auto none = hp_bar_fractions(1, 1, 1, 0);
  EXPECT_EQ(none.health + none.heal + none.rest, 0.0F);
  const float nan = std::nanf("");
  for (const auto& odd : {hp_bar_fractions(nan, nan, nan, 100), hp_bar_fractions(1e30F, -5, 1e30F, 1),
                          hp_bar_fractions(50, 1e30F, 1e30F, 100)}) {
    for (float part : {odd.health, odd.heal, odd.rest}) {
      // Comparisons with NaN are false, so this check also fails for a part that is NaN.
      EXPECT_TRUE(part >= 0 && part <= 1) << part;
    }
  }
}

TEST(FrameUtils, OrdersRibbonsAndDamageLines) {
  std::vector<std::string> ribbons{"RIBBON_MAIN_CALIBER_PENETRATION", "RIBBON_BULGE", "RIBBON_CITADEL"};
  // Names sort alphabetically, except that the bulge ribbon moves to just behind the main calibre
  // group. Plain sorting would put it first here.
  sort_ribbon_panel(ribbons);
  EXPECT_EQ(ribbons, (std::vector<std::string>{"RIBBON_CITADEL", "RIBBON_MAIN_CALIBER_PENETRATION", "RIBBON_BULGE"}));
  std::vector<std::string> no_main{"RIBBON_FRAG", "RIBBON_BULGE", "RIBBON_CITADEL"};
  // Without a main calibre ribbon there is nothing to move behind, and the bulge ribbon keeps its
  // alphabetical place.
  sort_ribbon_panel(no_main);
  EXPECT_EQ(no_main, (std::vector<std::string>{"RIBBON_BULGE", "RIBBON_CITADEL", "RIBBON_FRAG"}));
  std::vector<std::string> before{"RIBBON_MAIN_CALIBER", "RIBBON_A", "RIBBON_BULGE", "RIBBON_MAIN_CALIBER_X", "Z"};
  // The group is matched by prefix, so the bulge ribbon follows the last such name, not the first.
  sort_ribbon_panel(before);
  EXPECT_EQ(before, (std::vector<std::string>{"RIBBON_A", "RIBBON_MAIN_CALIBER", "RIBBON_MAIN_CALIBER_X",
                                              "RIBBON_BULGE", "Z"}));

  // Lines go from the largest damage to the smallest, whatever their names.
  const auto lines = sort_damage_lines({{"AP", 100}, {"HE", 2500}, {"Fire", 300}});
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0], (DamageLine{"HE", 2500}));
  EXPECT_EQ(lines[2], (DamageLine{"AP", 100}));
}

// The states are 0 for not usable, 1 for ready and 2 for running. An activation at 90 lasting 20 s
// is running at clock 100. One at 10 works until 30 and reloads for 60 s more, so it is still
// blocked at 60 and ready at exactly 90. Sinking only cancels the running state, and activations
// of other consumables are ignored.
TEST(FrameUtils, RepairPartyStateFollowsChargesActivationAndReload) {
  using dovuzeruro::rpc::ConsumableType;
  const EntityId ship(7);
  bw::ConsumableSlot repair;
  repair.kind = ConsumableType::regenCrew;
  repair.max_charges = 3;
  repair.reload_time = 60;
  repair.work_time = 20;
  repair.regeneration_hp_speed = 0.01F;
  struct Case {
    const char* what;
    std::uint32_t used;
    std::optional<bw::ConsumableActivationRecord> activation;
    float clock;
    bool sunk;
    std::uint8_t expected;
  } cases[] = {
      {"all charges used, none running", 3, std::nullopt, 100, false, 0},
      {"charges left, none running", 1, std::nullopt, 100, false, 1},
      {"running", 1, bw::ConsumableActivationRecord{ConsumableType::regenCrew, 90, 20}, 100, false, 2},
      {"running on a sunk ship", 1, bw::ConsumableActivationRecord{ConsumableType::regenCrew, 90, 20}, 100, true, 1},
      {"reloading", 1, bw::ConsumableActivationRecord{ConsumableType::regenCrew, 10, 20}, 60, false, 0},
      {"reloaded", 1, bw::ConsumableActivationRecord{ConsumableType::regenCrew, 10, 20}, 90, false, 1},
      {"other consumable running", 1, bw::ConsumableActivationRecord{ConsumableType::rls, 90, 20}, 100, false, 1},
  };
  for (const Case& c : cases) {
    InventoryTable inventories;
    repair.used = c.used;
    inventories[ship] = {repair};
    ActivationTable activations;
    if (c.activation) activations[ship] = {*c.activation};
    EXPECT_EQ(repair_party_state(activations, inventories, ship, c.clock, c.sunk), c.expected) << c.what;
  }
  EXPECT_EQ(repair_party_state({}, {}, ship, 0, false), 0);

  InventoryTable inventories{{ship, {repair}}};
  // The slot still has used = 1 from the last case. A full use heals 0.01 * 10000 per second for
  // 20 s, which is 2000; the two charges left do not multiply it.
  EXPECT_FLOAT_EQ(*estimate_repair_heal({}, inventories, ship, 0, 10000), 2000.0F);
  ActivationTable running{{ship, {{ConsumableType::regenCrew, 90, 20}}}};
  // During a run only the remaining time counts: it ends at 110, so at 100 there are 10 s left and
  // 1000 to heal.
  EXPECT_FLOAT_EQ(*estimate_repair_heal(running, inventories, ship, 100, 10000), 1000.0F);
  inventories[ship][0].regeneration_hp_speed.reset();
  EXPECT_FALSE(estimate_repair_heal({}, inventories, ship, 0, 10000));
}

TEST(FrameUtils, PlayerStatusIsTheLatestChangeAtTheClock) {
  TestWorld w;
  auto player = w.add_player({.entity = 5, .name = "p"});
  using krev_replays::analyzer::ConnectionChange;
  using K = krev_replays::analyzer::ConnectionChangeKind;
  // Times are seconds and nanoseconds, so the reconnect happens at 200.5. A change counts from its
  // own clock on, and the status is 1 only while the latest one is a disconnect. An unknown player
  // or a NaN clock gives 0.
  player->update_connection_changes([](std::vector<ConnectionChange>& changes) {
    changes = {{{100, 0}, K::Disconnected, false}, {{200, 500000000}, K::Connected, false}};
  });
  const auto view = w.view();
  EXPECT_EQ(player_status_at(view, EntityId(5), 99.9F), 0);
  EXPECT_EQ(player_status_at(view, EntityId(5), 100.0F), 1);
  EXPECT_EQ(player_status_at(view, EntityId(5), 200.4F), 1);
  EXPECT_EQ(player_status_at(view, EntityId(5), 200.5F), 0);
  EXPECT_EQ(player_status_at(view, EntityId(6), 150.0F), 0);
  EXPECT_EQ(player_status_at(view, EntityId(5), std::nanf("")), 0);
}

TEST(EntityPosition, InterpolatesHistoryWithinTwoSecondGaps) {
  TestWorld w;
  w.set_transform(1, 600, 0);
  auto history = std::make_shared<PositionHistory>();
  // Samples are clock first, then world x. The last one sits 2.01 s after its predecessor, just
  // over the longest gap that is bridged.
  history->world[EntityId(1)] = {{10, 0, 0, 0}, {12, 240, 0, 0}, {14.01F, 0, 0, 0}};
  MinimapRenderer r(2400, test_params(), test_version(), {});
  r.position_history = history;
  const auto view = w.view();
  struct Case {
    float clock;
    float expected_x;
  } cases[] = {
      {11, 384 + 38.4F},  // halfway through a gap of exactly 2 s: world x 120
      {12, 384 + 76.8F},  // on a sample
      {13, 384 + 192},    // a gap of 2.01 s: the current transform (x 600)
      {9, 384 + 192},     // before the first sample
  };
  for (const Case& c : cases) {
    r.clock_override = c.clock;
    const auto p = r.entity_position(EntityId(1), 2400, view);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, c.expected_x, 1e-3) << c.clock;
  }
  r.clock_override.reset();
  EXPECT_NEAR(r.entity_position(EntityId(1), 2400, view)->x, 576, 1e-3);  // no clock: no history
  // Ship 2 has no transform here, yet its placement still gives a position; ship 3 has neither and
  // gets none.
  w.place(2, -1200, 1200);
  EXPECT_NEAR(r.entity_position(EntityId(2), 2400, w.view())->x, 0, 0.01);
  EXPECT_FALSE(r.entity_position(EntityId(3), 2400, w.view()));
}

TEST(Trails, RecordsOnlyPointsThatMoved) {
  MinimapRenderer r(2400, test_params(), test_version(), {});
  r.record_trail_point(EntityId(1), 10, 10, 1, 5);
  r.record_trail_point(EntityId(1), 10.2F, 10.2F, 2, 5);   // within 0.25 on both axes: dropped
  // The distance is taken from the last kept point, not from the dropped one: measured from 10.2
  // this point would be within 0.25 on both axes and would be lost too.
  r.record_trail_point(EntityId(1), 10.25F, 10.0F, 3, 5);  // 0.25 away on one axis: kept
  ASSERT_EQ(r.trails[EntityId(1)].size(), 2U);
  EXPECT_EQ(r.trails[EntityId(1)][1], (RecordedTrailPoint{10.25F, 10.0F, 3, 5}));
}

}  // namespace
}  // namespace krev_minimap_renderer
