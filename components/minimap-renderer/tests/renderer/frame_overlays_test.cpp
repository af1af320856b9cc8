// The map's top layers: running consumables and ship range circles.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "dovuzeruro/rpc/ship_config.hpp"
#include "hud_battle.hpp"

namespace krev_minimap_renderer {
namespace {

using namespace mm_test;
using dovuzeruro::rpc::ConsumableType;
using DC = DrawCommand;

// Health bars have their own switch because they change the icon row: its last flag is true for
// the own ship in the first case below and false once the bars are off.
MinimapOptions consumables_on(bool hp_bars = true) {
  MinimapOptions o = all_off();
  o.show_consumables = true;
  o.show_hp_bars = hp_bars;
  return o;
}

// World position (0, 0), where the tests place their ships, is the middle of a map 768 pixels
// wide: 768 / 2 = 384.
constexpr Point kCentre{384, 384};

// A use is written as kind, start and duration, and frames are drawn at clock 10. The start counts
// as running and the end does not: {speed, 5, 5} ends at 10 and is out, {rls, 10, 5} begins at 10
// and is in.
TEST(ConsumableLayer, DrawsRunningConsumablesOfShownShips) {
  const ConsumableType rls = ConsumableType::rls;
  const ConsumableType speed = ConsumableType::speedBoosters;
  const ConsumableType mystery = ConsumableType::from_str("mysteryBoost");
  const ConsumableType call_fighters = ConsumableType::callFighters;
  struct Case {
    const char* name;
    std::function<void(HudBattle&)> setup;
    DrawCommandList expected;
    bool hp_bars = true;
  };
  // The setups capture the local consumable types by reference, which works because they are run
  // before this function returns.
  const Case cases[] = {
      // The radar range comes from the fitted ability's variant: 300 x 30 m is 96 pixels on this map.
      {"a use starting now runs, one ending now does not",
       [&](HudBattle& b) {
         b.w.place(1, 0, 0);
         b.uses(1, {{speed, 5, 5}, {rls, 10, 5}});
       },
       {DC::ConsumableRange{kCentre, 1, 96, 0.15F, {40, 80, 200}, 0},
        DC::ConsumableIcons{{"PCY019_RLSSearch"}, kCentre, 1, true, true}}},
      {"a hidden ship shows nothing for a speed boost",
       [&](HudBattle& b) {
         // The final false hides the ship. Without a running consumable that has a reach, a hidden
         // ship gets no icons either.
         b.w.place(3, 0, 0, 0, false);
         b.uses(3, {{speed, 8, 20}});
       },
       {}},
      {"a hidden ship shows its running radar, with both icons",
       [&](HudBattle& b) {
         b.w.place(3, 0, 0, 0, false);
         // Ranges entered by hand are in metres: 6000 / 30 / 2400 * 768 = 64 pixels. Once the
         // radar reveals the ship, the speed boost's icon appears beside the radar's.
         b.r->consumable_ranges[{EntityId(3), rls}] = 6000;
         b.uses(3, {{speed, 8, 20}, {rls, 9, 20}});
       },
       {DC::ConsumableRange{kCentre, 3, 64, 0.15F, {180, 40, 50}, 0},
        DC::ConsumableIcons{{"PCY007_SpeedBooster", "PCY019_RLSSearch"}, kCentre, 3, false, false}}},
      {"a consumable known only by name draws its reach and no icon",
       [&](HudBattle& b) {
         b.w.place(2, 0, 0);
         // A type made from an unlisted name still works as a key for the range, 3000 m or 32
         // pixels here, but there is no icon to go with it.
         b.r->consumable_ranges[{EntityId(2), mystery}] = 3000;
         b.uses(2, {{mystery, 9, 20}});
       },
       {DC::ConsumableRange{kCentre, 2, 32, 0.15F, kAllyColour, 2}}},
      {"called fighters add an icon but never a circle",
       [&](HudBattle& b) {
         b.w.place(2, 0, 0);
         // The range is entered on purpose: the missing circle then comes from the kind of
         // consumable and not from an unknown range.
         b.r->consumable_ranges[{EntityId(2), call_fighters}] = 3000;
         b.uses(2, {{call_fighters, 9, 20}});
       },
       {DC::ConsumableIcons{{"PCY004_Fighter"}, kCentre, 2, true, false}}},
      {"a ship sunk at this clock shows nothing",
       [&](HudBattle& b) {
         b.w.place(1, 0, 0);
         b.uses(1, {{rls, 9, 20}});
         // The radar would run until 29, but a death at exactly the frame's clock already counts.
         b.w.world.res_mut<bw::DeathRecords>()[EntityId(1)] = {std::nullopt, std::nullopt, 10};
       },
       {}},
      {"without health bars no row makes room for one",
       [&](HudBattle& b) {
         b.w.place(1, 0, 0);
         b.uses(1, {{speed, 9, 20}});
       },
       {DC::ConsumableIcons{{"PCY007_SpeedBooster"}, kCentre, 1, true, false}},
       false},
      {"a reach that is not a number is a circle of radius 0",
       [&](HudBattle& b) {
         b.w.place(2, 0, 0);
         // NaN is not equal to itself, so a radius left as NaN could not match any expected value.
         // The circle stays in the list with radius 0.
         b.r->consumable_ranges[{EntityId(2), mystery}] = std::numeric_limits<float>::quiet_NaN();
         b.uses(2, {{mystery, 9, 20}});
       },
       {DC::ConsumableRange{kCentre, 2, 0, 0.15F, kAllyColour, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HudBattle b(consumables_on(c.hp_bars));
    c.setup(b);
    // The filtered list is compared in drawing order, so a ship's range circle has to come before
    // its icons.
    EXPECT_EQ((only<DC::ConsumableRange, DC::ConsumableIcons>(b.frame(10))), c.expected);
  }
}

TEST(ConsumableLayer, UsesTheFittedAbilityNameAsIcon) {
  HudBattle b(consumables_on());
  b.w.place(1, 0, 0);
  bw::ConsumableSlot slot;
  slot.ability_name = "PCY001_Radar";
  slot.kind = ConsumableType::rls;
  // The slot's kind matches the running use, so its ability name becomes the icon key. In the
  // first case above, which passes no slots, the same kind gives "PCY019_RLSSearch".
  b.uses(1, {{ConsumableType::rls, 9, 20}}, {slot});
  const auto icons = of_kind<DC::ConsumableIcons>(b.frame(10));
  ASSERT_EQ(icons.size(), 1U);
  EXPECT_EQ(icons[0].icon_keys, std::vector<std::string>{"PCY001_Radar"});
}

// A cruiser with every range but hydroacoustic search, its hull fitted as the first module.
constexpr std::uint64_t kCruiser = 110;
constexpr std::uint64_t kHull = 111;
constexpr std::uint64_t kTorpedo = 112;
constexpr std::uint64_t kRangeMod = 113;

// The parameters refer to one another by name: the cruiser names "Torp_A", "PCY001_Radar" with its
// "RadarVariant", and "Hull_A". A name changed in one place alone breaks the link and costs the
// test a circle.
std::shared_ptr<gp::GameMetadataProvider> range_params() {
  gp::Vehicle cruiser;
  cruiser.abilities = std::vector<gp::AbilitySlot>{{{"PCY001_Radar", "RadarVariant"}}};
  cruiser.config_data = gp::VehicleConfigData{};
  // A second hull with a different detection range shows that the fitted hull is looked up by
  // name: picking this one would give 20 km instead of 9.9.
  cruiser.config_data->hull_upgrades["Other_Hull"].detection_km = 20;
  cruiser.config_data->hull_upgrades["Hull_A"].detection_km = 9.87F;
  // Battery ranges are in metres, while the hulls' detection above is in kilometres.
  cruiser.config_data->main_battery_m = 15200;
  cruiser.config_data->secondary_battery_m = 6000;
  cruiser.config_data->torpedo_ammo = {"Torp_A"};
  gp::Projectile torpedo;
  // 200 * 30 = 6000 m, the same as the secondary battery, so those two circles differ in kind and
  // colour but not in size.
  torpedo.max_dist = 200;  // units of 30 m
  gp::Ability radar;
  // 300 * 30 = 9000 m, the "9.0 km" circle.
  radar.categories["RadarVariant"] = ability_variant("rls", 300.0F);
  gp::Modernization mod;
  mod.modifiers = {gp::CrewSkillModifier::uniform("GMMaxDist", 1.5F, {})};
  return gp::GameMetadataProvider::from_parts(
      {param(kCruiser, "Range_Cruiser", gp::Species::Cruiser, cruiser),
       param(kHull, "Hull_A", std::nullopt, gp::Unit{}), param(kTorpedo, "Torp_A", gp::Species::Torpedo, torpedo),
       param(kRangeMod, "Mod_Range", gp::Species::Upgrade, mod), param(kRadar, "PCY001_Radar", std::nullopt, radar)},
      {});
}

struct RangeBattle : HudBattle {
  explicit RangeBattle(MinimapOptions options) : HudBattle(std::move(options), range_params()) {
    for (std::uint32_t id : {1U, 2U, 3U}) {
      // The relation is id - 1, which makes ship 1 the own ship, 2 an ally and 3 an enemy. They
      // share one cruiser and one position, so a difference in their circles comes from who they
      // are.
      w.add_player({.entity = id,
                    .relation = id - 1,
                    .name = "p" + std::to_string(id),
                    .team = id == 3 ? 1 : 0,
                    .ship = kCruiser,
                    .species = "Cruiser"});
      auto props = ship_props(100, 100, id == 3 ? 1 : 0, kCruiser);
      props.modules = {krev_core::GameParamId(kHull)};
      w.add_vehicle(id, props);
      w.place(id, 0, 0);
    }
  }
};

// A null filter is a case of its own: circles are then drawn for the own ship alone.
MinimapOptions circles_on(std::shared_ptr<const RangeFilter> filter = nullptr) {
  MinimapOptions o = all_off();
  o.show_ship_config = true;
  o.range_filter = std::move(filter);
  return o;
}

// Metres become units of 30 m, then a share of the map's 2400 units, then pixels: 15200 m gives
// about 162.1.
float pixels(double metres) { return static_cast<float>(metres) / 30.0F / 2400.0F * 768.0F; }

TEST(RangeCircles, WithoutAFilterOnlyTheOwnShipGetsItsRanges) {
  RangeBattle b(circles_on());
  const auto circles = of_kind<DC::RangeCircle>(b.frame(10));
  // The exact count also protects the loop below, which indexes the five expected rows by the
  // number of circles drawn.
  ASSERT_EQ(circles.size(), 5U);  // no hydroacoustic search
  struct Expected {
    std::uint8_t kind;
    const char* label;
    float radius;
    Rgb colour;
    float alpha;
    bool dashed;
  };
  // The label is rounded but the radius is not: 9.87 km reads "9.9 km" and is drawn with 105.28
  // pixels.
  const Expected expected[] = {{0, "9.9 km", 9.87F * 1000 / 30 / 2400 * 768, {135, 206, 235}, 0.6F, true},
                               {1, "15.2 km", pixels(15200), {180, 180, 180}, 0.5F, false},
                               {2, "6.0 km", pixels(6000), {255, 165, 0}, 0.5F, false},
                               {3, "6.0 km", pixels(6000), {0, 200, 200}, 0.5F, false},
                               {4, "9.0 km", pixels(9000), {255, 255, 100}, 0.5F, false}};
  for (std::size_t i = 0; i < circles.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(circles[i].entity_id, 1U);
    EXPECT_EQ(circles[i].player_name, "p1");
    EXPECT_TRUE(circles[i].is_self);
    EXPECT_EQ(circles[i].centre, kCentre);
    EXPECT_EQ(circles[i].kind, expected[i].kind);
    EXPECT_EQ(circles[i].label, expected[i].label);
    EXPECT_FLOAT_EQ(circles[i].radius, expected[i].radius);
    EXPECT_EQ(circles[i].colour, expected[i].colour);
    EXPECT_EQ(circles[i].alpha, expected[i].alpha);
    EXPECT_EQ(circles[i].dashed, expected[i].dashed);
  }
}

TEST(RangeCircles, FilterChoosesShipsAndRanges) {
  // An empty optional shuts a ship out completely, the own ship included; otherwise the flags
  // choose its circles. With a filter set, ships other than the own one can have circles too.
  auto filter = std::make_shared<const RangeFilter>([](EntityId id) -> std::optional<RangeVisibility> {
    if (id == EntityId(1)) return std::nullopt;
    return RangeVisibility{.main_battery = true};
  });
  RangeBattle b(circles_on(filter));
  (void)b.frame(10);
  b.r->player_names.erase(EntityId(3));  // the roster caches fill once
  const auto circles = of_kind<DC::RangeCircle>(b.frame(10));
  // The own ship is filtered out, the enemy has no name: only the ally's main battery remains.
  ASSERT_EQ(circles.size(), 1U);
  EXPECT_EQ(circles[0].entity_id, 2U);
  EXPECT_EQ(circles[0].kind, 1U);
  EXPECT_FALSE(circles[0].is_self);
}

TEST(RangeCircles, BuildModifiersStretchTheRanges) {
  RangeBattle b(circles_on());
  // This is a copy of the stored state, so the hull fitted by RangeBattle is kept when the changed
  // properties are added again for ship 1.
  auto props = *b.w.world.get<bw::VehicleState>(b.w.entity(1));
  dovuzeruro::rpc::ShipConfig config;
  config.ship_params_id = krev_core::GameParamId(kCruiser);
  // The modifier in range_params() has no effect until its id is fitted here: 15200 * 1.5 = 22800
  // m, hence "22.8 km".
  config.modernization = {kRangeMod};
  props.props.ship_config = config;
  b.w.add_vehicle(1, props.props);
  const auto circles = of_kind<DC::RangeCircle>(b.frame(10));
  ASSERT_GE(circles.size(), 2U);
  EXPECT_EQ(circles[1].label, "22.8 km");
  EXPECT_FLOAT_EQ(circles[1].radius, pixels(15200 * 1.5));
  EXPECT_EQ(circles[0].label, "9.9 km");  // no detection modifier
}

}  // namespace
}  // namespace krev_minimap_renderer
