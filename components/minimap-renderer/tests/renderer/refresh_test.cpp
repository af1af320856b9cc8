// Construction and the roster, plane icon and consumable refreshes.

#include <gtest/gtest.h>

#include "dovuzeruro/gettext/catalog.hpp"
#include "test_world.hpp"

namespace krev_minimap_renderer {
namespace {

using namespace mm_test;
using dovuzeruro::rpc::ConsumableType;

TEST(MinimapRenderer, StartsEmptyAndTreatsSpaceSizeZeroAsNone) {
  MinimapRenderer r(0, test_params(), test_version(), {});
  // Zero is stored as no size, which keeps it from ever being used as a divisor when world units
  // are scaled to pixels.
  EXPECT_FALSE(r.space_size);
  EXPECT_FALSE(r.vehicle_info_done || r.show_enemy_detection || r.clock_override || r.self_team);
  TestWorld w;
  w.add_player({.entity = 1, .relation = 0, .name = "me"});
  w.place(1, 0, 0);
  // The player has a placement, so the empty list comes from the missing map size and not from a
  // lack of things to draw.
  EXPECT_TRUE(r.draw_commands(w.view()).empty());
  MinimapRenderer none(std::nullopt, test_params(), test_version(), {});
  EXPECT_TRUE(none.draw_commands(w.view()).empty());

  // The two presets switch off different parts: playback drops the kill feed and chat but keeps
  // the stats panel, while the frame track does the reverse. Both leave out the team rosters.
  const auto playback = MinimapOptions::playback_defaults();
  EXPECT_FALSE(playback.show_kill_feed || playback.show_chat || playback.show_team_rosters || playback.show_trails);
  EXPECT_TRUE(playback.show_stats_panel && playback.show_hp_bars);
  const auto track = MinimapOptions::frame_track_defaults();
  EXPECT_FALSE(track.show_stats_panel || track.show_team_rosters || track.show_ship_config);
  EXPECT_TRUE(track.show_kill_feed && track.show_chat);
}

TEST(RefreshVehicleInfo, WaitsForPlayersThenFillsTheRosterOnce) {
  TestWorld w;
  MinimapRenderer r(2400, test_params(), test_version(), {});
  // With no players in the world the refresh must not mark itself done, because a done roster is
  // never filled again and all names would stay missing.
  r.refresh_vehicle_info(w.view());
  EXPECT_FALSE(r.vehicle_info_done);
  EXPECT_TRUE(r.relations.empty() && r.player_names.empty());

  w.add_player({.entity = 10, .relation = 0, .name = "me", .team = 1, .division = 7});
  w.add_player(
      {.entity = 11, .relation = 1, .name = "mate", .team = 1, .clan = "ABC", .clan_colour = 0x112233, .division = 7});
  w.add_player({.entity = 12, .relation = 1, .name = "IDS_BOT_NAME", .team = 1, .bot = true});
  // This human player has a name that looks like a translation key, a clan without a colour and a
  // species the game knows; the checks below use all three.
  w.add_player({.entity = 13,
                .relation = 2,
                .name = "IDS_HUMAN",
                .team = 0,
                .ship = kSubmarine,
                .species = "Submarine",
                .clan = "XY"});
  // The unknown species name must be left out of the species table without stopping the rest of
  // this player's entries, such as the division.
  w.add_player({.entity = 14, .relation = 2, .name = "odd", .team = 0, .species = "NotASpecies", .division = 7});
  krev_replays::analyzer::VehicleProps props;
  props.team_id = 1;
  w.add_vehicle(10, props);
  r.refresh_vehicle_info(w.view());

  EXPECT_TRUE(r.vehicle_info_done);
  EXPECT_EQ(r.self_entity, EntityId(10));
  EXPECT_EQ(r.self_team, 1);
  EXPECT_EQ(r.relations.at(EntityId(13)), 2U);
  EXPECT_EQ(r.species_names.at(EntityId(13)), "Submarine");
  EXPECT_FALSE(r.species_names.contains(EntityId(14)));
  EXPECT_EQ(r.player_names.at(EntityId(12)), "IDS_BOT_NAME");  // a bot name without translation stays
  EXPECT_EQ(r.player_names.at(EntityId(13)), "IDS_HUMAN");
  EXPECT_EQ(r.clan_tags.at(EntityId(11)), "ABC");
  EXPECT_FALSE(r.clan_tags.contains(EntityId(10)));
  // The packed colour splits into bytes: 0x11, 0x22 and 0x33 are 17, 34 and 51.
  EXPECT_EQ(r.clan_colors.at(EntityId(11)), (Rgb{17, 34, 51}));
  // A clan without a colour still has an entry, but an empty one. Code reading this table must
  // check the value as well as the key.
  ASSERT_TRUE(r.clan_colors.contains(EntityId(13)));
  EXPECT_FALSE(r.clan_colors.at(EntityId(13)));
  EXPECT_EQ(r.ship_param_ids.at(EntityId(10)), krev_core::GameParamId(kDestroyer));
  // Enemies in the same division number are mates too: the number is per battle.
  EXPECT_EQ(r.division_mates, (std::unordered_set<EntityId>{EntityId(11), EntityId(14)}));
  // Slots are keyed by ship and consumable type and hold the ability name with its variant name.
  EXPECT_EQ(r.consumable_slots.at({EntityId(10), ConsumableType::rls}),
            (std::pair<std::string, std::string>{"PCY001_Radar", "RadarVariant"}));
  EXPECT_TRUE(r.consumable_slots.contains({EntityId(10), ConsumableType::hydrophone}));

  // Done once: later players are not read.
  w.add_player({.entity = 20, .relation = 1, .name = "late"});
  r.refresh_vehicle_info(w.view());
  EXPECT_FALSE(r.player_names.contains(EntityId(20)));
}

TEST(RefreshVehicleInfo, TranslatesBotNamesAndSkipsDivisionsInClanBattles) {
  auto params = test_params();
  // The catalogue goes in before the first refresh because names are read only once. It also holds
  // an entry for the human's name, to show that only bot names are looked up.
  params->set_translations(dovuzeruro::gettext::MessageCatalog::from_map(
      {{"IDS_BOT_NAME", "Bot Smith"}, {"IDS_HUMAN", "Not Used"}, {"IDS_PX100", "Destroyer Name"}}));
  TestWorld w;
  // The game type alone turns the division mates off: players 1 and 2 share division 3 and would
  // otherwise count as mates.
  w.game_type = dovuzeruro::rpc::GameType::ClanBattle;
  w.add_player({.entity = 1, .relation = 0, .name = "me", .division = 3});
  w.add_player({.entity = 2, .relation = 1, .name = "mate", .division = 3});
  w.add_player({.entity = 3, .relation = 1, .name = "IDS_BOT_NAME", .bot = true});
  w.add_player({.entity = 4, .relation = 2, .name = "IDS_HUMAN"});
  krev_replays::analyzer::VehicleProps props;
  props.team_id = 0;
  w.add_vehicle(1, props);
  MinimapRenderer r(2400, params, test_version(), {});
  r.refresh_vehicle_info(w.view());
  EXPECT_TRUE(r.vehicle_info_done);
  EXPECT_TRUE(r.division_mates.empty());
  EXPECT_EQ(r.self_entity, EntityId(1));
  EXPECT_EQ(r.self_team, 0);
  EXPECT_EQ(r.player_names.at(EntityId(3)), "Bot Smith");
  EXPECT_EQ(r.player_names.at(EntityId(4)), "IDS_HUMAN");
  // The ship name is found through a key made of IDS_ and the parameter's index, here PX100.
  EXPECT_EQ(r.ship_names.at(EntityId(1)), "Destroyer Name");
}

// The species gives the base name and the ammunition refines it, so a dive bomber with depthcharge
// becomes bomber_depth_charge. The second field mostly follows the aircraft category, with
// exceptions: a controllable plane without ammunition goes to consumables, and an airship goes to
// controllable although its category is Consumable. Whatever cannot be resolved falls back to the
// consumables fighter, so that a squadron is never left without an icon.
TEST(RefreshPlaneIcons, NamesEachSquadronsMarker) {
  struct Case {
    const char* what;
    std::optional<gp::Species> species;
    std::optional<gp::ParamData> data;
    PlaneIconInfo expected;
  } cases[] = {
      {"rocket fighter",
       gp::Species::Fighter,
       gp::Aircraft{gp::AircraftCategory::Controllable, "HE"},
       {"fighter_he", "controllable", false}},
      {"controllable without ammunition",
       gp::Species::Fighter,
       gp::Aircraft{gp::AircraftCategory::Controllable, ""},
       {"fighter", "consumables", true}},
      {"depth charge dive bomber",
       gp::Species::Dive,
       gp::Aircraft{gp::AircraftCategory::Airsupport, "depthcharge"},
       {"bomber_depth_charge", "airsupport", false}},
      {"mine dive bomber",
       gp::Species::Dive,
       gp::Aircraft{gp::AircraftCategory::Airsupport, "sea_mine"},
       {"bomber_mine", "airsupport", false}},
      {"deep water torpedo bomber",
       gp::Species::Bomber,
       gp::Aircraft{gp::AircraftCategory::Controllable, "torpedo_deepwater"},
       {"torpedo_deepwater", "controllable", false}},
      {"torpedo bomber",
       gp::Species::Bomber,
       gp::Aircraft{gp::AircraftCategory::Controllable, "torpedo"},
       {"torpedo_regular", "controllable", false}},
      {"skip bomber",
       gp::Species::Skip,
       gp::Aircraft{gp::AircraftCategory::Controllable, "HE"},
       {"skip_he", "controllable", false}},
      {"airship",
       gp::Species::Airship,
       gp::Aircraft{gp::AircraftCategory::Consumable, ""},
       {"auxiliary", "controllable", false}},
      {"catapult scout",
       gp::Species::Scout,
       gp::Aircraft{gp::AircraftCategory::Consumable, ""},
       {"scout", "consumables", true}},
      {"unknown species",
       std::nullopt,
       gp::Aircraft{gp::AircraftCategory::Controllable, "HE"},
       {"fighter", "consumables", false}},
      {"not an aircraft", gp::Species::Fighter, gp::Drop{}, {"fighter", "consumables", true}},
      {"unknown parameter", std::nullopt, std::nullopt, {"fighter", "consumables", true}},
  };
  for (const Case& c : cases) {
    std::vector<gp::Param> list;
    // In the last case the list stays empty, so the lookup of id 900 finds nothing. That differs
    // from the case before it, where the parameter exists but is not an aircraft.
    if (c.data) list.push_back(param(900, "Plane", c.species, *c.data));
    MinimapRenderer r(2400, gp::GameMetadataProvider::from_parts(std::move(list), {}), test_version(), {});
    TestWorld w;
    // The parameter id selects the icon, while the squadron id is the key it is stored under.
    w.world.spawn(bw::Plane{}, bw::PlaneState{.squadron_id = 42, .params_id = krev_core::GameParamId(900)});
    r.refresh_plane_icons(w.view());
    // This has to stop the test, since reading a missing key on the next line would throw.
    ASSERT_TRUE(r.plane_icons.contains(42)) << c.what;
    EXPECT_EQ(r.plane_icons.at(42), c.expected) << c.what;
  }
}

TEST(RefreshPlaneIcons, ForgetsSquadronsThatLeft) {
  MinimapRenderer r(2400, test_params(), test_version(), {});
  TestWorld w;
  const auto plane = w.world.spawn(bw::Plane{}, bw::PlaneState{.squadron_id = 1});
  r.refresh_plane_icons(w.view());
  EXPECT_EQ(r.plane_icons.size(), 1U);
  w.world.despawn(plane);
  // One squadron leaves and another arrives between two refreshes, so the number of planes stays
  // at one. Comparing counts alone would miss the exchange and keep the old icon.
  w.world.spawn(bw::Plane{}, bw::PlaneState{.squadron_id = 2});
  r.refresh_plane_icons(w.view());
  EXPECT_FALSE(r.plane_icons.contains(1));
  EXPECT_TRUE(r.plane_icons.contains(2));
}

TEST(RefreshVehicleParams, ResolvesRangesOncePerShip) {
  TestWorld w;
  bw::Consumables consumables;
  // The three slots cover an ability with a range, one without and one that the parameters do not
  // know. The unknown one is passed over and does not keep the ship from being marked as resolved.
  consumables.slots = {bw::ConsumableSlot{.ability_name = "PCY001_Radar"},
                       bw::ConsumableSlot{.ability_name = "PCY002_Hydro"},
                       bw::ConsumableSlot{.ability_name = "Missing"}};
  w.world.insert(w.entity(3), consumables);
  w.world.insert(w.entity(4), bw::Consumables{});
  MinimapRenderer r(2400, test_params(), test_version(), {});
  r.refresh_vehicle_params(w.view());
  EXPECT_FLOAT_EQ(r.consumable_ranges.at({EntityId(3), ConsumableType::rls}), 9000.0F);
  EXPECT_FALSE(r.consumable_ranges.contains({EntityId(3), ConsumableType::hydrophone}));  // no distance
  EXPECT_EQ(r.consumable_param_names.at({EntityId(3), ConsumableType::hydrophone}), "PCY002_Hydro");
  EXPECT_EQ(r.params_resolved, (std::unordered_set<EntityId>{EntityId(3)}));  // an empty list is looked at again
  // Clearing the table makes a second lookup visible: if the ship were resolved again, its range
  // would come back.
  r.consumable_ranges.clear();
  r.refresh_vehicle_params(w.view());
  EXPECT_TRUE(r.consumable_ranges.empty());
}

// A settled refresh is skipped only while nothing changed: slots named later, and ships arriving later, are
// still resolved.
TEST(RefreshVehicleParams, PicksUpSlotsAndShipsThatArriveAfterASettledRefresh) {
  TestWorld w;
  w.world.insert(w.entity(3), bw::Consumables{});
  MinimapRenderer r(2400, test_params(), test_version(), {});
  r.refresh_vehicle_params(w.view());
  // The second call finds the world unchanged and may take the shortcut. The ship must still not
  // count as resolved, because its slot list is empty.
  r.refresh_vehicle_params(w.view());
  EXPECT_TRUE(r.params_resolved.empty());

  // The slots are changed inside the existing component, so the number of ships stays the same. A
  // shortcut that only watched for new ships would never see them.
  w.world.get_mut<bw::Consumables>(w.entity(3))->slots = {bw::ConsumableSlot{.ability_name = "PCY001_Radar"}};
  r.refresh_vehicle_params(w.view());
  EXPECT_EQ(r.params_resolved, (std::unordered_set<EntityId>{EntityId(3)}));

  bw::Consumables later;
  later.slots = {bw::ConsumableSlot{.ability_name = "PCY002_Hydro"}};
  // Here ship 3 is already resolved and a new ship appears. The refresh has to notice it and add
  // it to the set without dropping ship 3.
  w.world.insert(w.entity(5), later);
  r.refresh_vehicle_params(w.view());
  EXPECT_EQ(r.params_resolved, (std::unordered_set<EntityId>{EntityId(3), EntityId(5)}));
  EXPECT_EQ(r.consumable_param_names.at({EntityId(5), ConsumableType::hydrophone}), "PCY002_Hydro");
}

}  // namespace
}  // namespace krev_minimap_renderer
