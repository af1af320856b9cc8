// A player's build as display texts: slots from the upgrades that fit the ship, signals, modules,
// abilities and the captain's skill grid of the ship's class.

#include "krev_replay_insights/player_build/display.hpp"

#include <gtest/gtest.h>

#include "build_fixture.hpp"
#include "dovuzeruro/game_params/items.hpp"
#include "roster_player.hpp"

namespace {

using namespace build_test;
using krev_battle_world::report::PlayerBattleSummary;
using krev_replay_insights::player_build::BuildEntry;
using krev_replay_insights::player_build::entry_text;
using krev_replay_insights::player_build::resolve_captain_skills;
using krev_replays::analyzer::SkillShipClass;

constexpr std::uint64_t kSlotShip = 110;      // tier 8 Cruiser of Nation_A in group "upgradeable"
constexpr std::uint64_t kFlag = 410;          // a signal flag
constexpr std::uint64_t kCamouflage = 411;    // an exterior of another species
constexpr std::uint64_t kHullModule = 600;    // a Unit
constexpr std::uint64_t kSlotUpgrades = 700;  // 700 + n: an upgrade for slot n (0 to 5) that fits
// Fits the same slot as 702, to show which of two upgrades for one slot is kept.
constexpr std::uint64_t kSecondForSlot2 = 720;
constexpr std::uint64_t kSlot7Elsewhere = 730;  // slot 7, but for another nation only
// A crew whose skills 3 and 4 have names and tiers for the skill grid; the skill of kCaptain sets
// neither.
constexpr std::uint64_t kOldCaptain = 510;
const krev_core::GameVersion kOldBuild{0, 5, 0, 296000};  // learned skills only, ordered by tier

// With the default nation this matches the level, species, nation and group of kSlotShip. Index
// and name are both PCM plus the id, so 705 appears as PCM705 and its slot can be read off the
// last digit.
gp::Param upgrade(std::uint64_t id, std::uint8_t slot, std::string nation = "Nation_A") {
  gp::Modernization m;
  m.slot = slot;
  m.ship_levels = {8};
  m.ship_types = {"Cruiser"};
  m.nations = {std::move(nation)};
  m.groups = {"upgradeable"};
  return param(id, "PCM" + std::to_string(id), "PCM" + std::to_string(id), m);
}

// Joins the display parameters to the standard set, then loads the translations. These cover only
// some of the parameters, so that tests can also see an entry without a translated name.
std::shared_ptr<gp::GameMetadataProvider> display_provider() {
  std::vector<gp::Param> extra;
  gp::Vehicle ship;
  ship.level = 8;
  ship.group = "upgradeable";
  extra.push_back(param(kSlotShip, "SHIPS08", "Ship S", ship, gp::Species::Cruiser));
  for (std::uint8_t slot = 0; slot < 6; ++slot) extra.push_back(upgrade(kSlotUpgrades + slot, slot));
  extra.push_back(upgrade(kSecondForSlot2, 2));
  extra.push_back(upgrade(kSlot7Elsewhere, 7, "Nation_B"));
  extra.push_back(param(kFlag, "PCEF001", "PCEF001_Flag", gp::Exterior{}, gp::Species::Flags));
  extra.push_back(param(kCamouflage, "PCEC001", "PCEC001_Camo", gp::Exterior{}, gp::Species::Camouflage));
  extra.push_back(param(kHullModule, "PUH001", "PUH001_Hull", gp::Unit{}));
  gp::Crew crew;
  std::vector<gp::CrewSkill> skills(2);
  // Learned lists refer to a skill by skill_type, while the grid reports it by internal_name.
  skills[0].internal_name = "GmTurn";
  skills[0].skill_type = 3;
  // All six tier values of a skill are equal, so GmTurn comes before DetectionAlert whichever of
  // them is read.
  skills[0].tier = {1, 1, 1, 1, 1, 1};
  skills[1].internal_name = "DetectionAlert";
  skills[1].skill_type = 4;
  skills[1].tier = {2, 2, 2, 2, 2, 2};
  crew.skills = std::make_shared<const std::vector<gp::CrewSkill>>(std::move(skills));
  extra.push_back(param(kOldCaptain, "PCW010", "PCW010_Captain", crew));
  auto provider = build_provider(std::move(extra));
  // The key depends on the kind of parameter. Upgrades have a title and a description key, the
  // flag and the hull use IDS_ plus the upper-case name, and an ability uses a dock title key.
  // PCY002 is left out, so its name stays unset.
  provider->set_translations(dovuzeruro::gettext::MessageCatalog::from_map({
      {"IDS_TITLE_PCM701", "Slot One"},
      {"IDS_DESC_PCM701", "Upgrade in slot one"},
      {"IDS_PCEF001_FLAG", "Flag"},
      {"IDS_PUH001_HULL", "Hull (A)"},
      {"IDS_DOCK_CONSUME_TITLE_PCY001", "Repair Party"},
  }));
  return provider;
}

// Fills only upgrades and exteriors. Since the config is assigned here, tests can reach through
// ship_config to add units and abilities; a captain and learned skills are added on the summary
// itself.
PlayerBattleSummary summary(std::vector<std::uint64_t> modernization, std::vector<std::uint64_t> exteriors = {}) {
  PlayerBattleSummary s;
  dovuzeruro::rpc::ShipConfig config;
  config.modernization = std::move(modernization);
  config.exteriors = std::move(exteriors);
  s.vehicle_state.props.ship_config = config;
  return s;
}

// Works for any parameter, not just ships. It dereferences the lookup result and then the pointer
// in it, so the id must be known, and callers keep the provider alive while they use the
// reference.
const gp::Param& ship_param(const gp::GameMetadataProvider& provider, std::uint64_t id) {
  return **provider.game_param_by_id(GameParamId{id});
}

TEST(BuildDisplay, UpgradesFillTheSlotsThatFitTheShip) {
  const auto provider = display_provider();
  const auto& ship = ship_param(*provider, kSlotShip);
  // Slots 0, 2 and 5, two upgrades for slot 2, one for slot 7 and a signal installed as an upgrade.
  const auto player = roster_test::roster_player(
      ship, summary({kSlotUpgrades + 0, kSlotUpgrades + 2, kSecondForSlot2, kSlot7Elsewhere, kSignal, 999,
                     kSlotUpgrades + 5}));
  const auto display = resolve_captain_skills(*player, *provider, kOldBuild);
  ASSERT_TRUE(display.has_value());
  std::vector<std::string> names;
  for (const auto& slot : display->modernization_slots) names.push_back(slot ? slot->game_params_name : "-");
  // Slots 1, 3 and 4 stay empty and show as a dash. PCM702 and PCM720 both fit slot 2, and the
  // later one in the build is kept. PCM730 fits another nation and Signal is not an upgrade, so
  // both follow after the six slots in build order. The unknown id 999 leaves no entry.
  EXPECT_EQ(names, (std::vector<std::string>{"PCM700", "-", "PCM720", "-", "-", "PCM705", "PCM730", "Signal"}));
  // Without a captain the grid is unset, which is a different result from a grid that is present
  // but empty.
  EXPECT_FALSE(display->captain_skills.has_value());

  const auto named = resolve_captain_skills(*roster_test::roster_player(ship, summary({kSlotUpgrades + 1})),
                                            *provider, kOldBuild);
  // Stops the test before the dereference below if either the display or slot 1 is missing.
  ASSERT_TRUE(named && named->modernization_slots[1]);
  EXPECT_EQ(*named->modernization_slots[1],
            (BuildEntry{"PCM701", "Slot One", "Upgrade in slot one"}));

  // A ship whose parameter is not vehicle data has no slots: upgrades are listed in order.
  const auto unit_ship = resolve_captain_skills(
      *roster_test::roster_player(ship_param(*provider, kNotVehicle), summary({kSlotUpgrades + 5, kSlotUpgrades})),
      *provider, kOldBuild);
  ASSERT_TRUE(unit_ship.has_value());
  ASSERT_EQ(unit_ship->modernization_slots.size(), 2U);
  // PCM705 stays first because it is first in the build, although PCM700 belongs to a lower slot.
  EXPECT_EQ(unit_ship->modernization_slots[0]->game_params_name, "PCM705");
}

TEST(BuildDisplay, SignalsModulesAndAbilities) {
  const auto provider = display_provider();
  PlayerBattleSummary s = summary({}, {kCamouflage, kFlag, 999});
  s.vehicle_state.props.ship_config->units = {kHullModule, 999};
  s.vehicle_state.props.ship_config->abilities = {kRepair, 999, kDamageControl};
  const auto display = resolve_captain_skills(*roster_test::roster_player(ship_param(*provider, kShip), s),
                                              *provider, kOldBuild);
  ASSERT_TRUE(display.has_value());
  // Of the three exteriors only the flag counts as a signal: the camouflage is of another species
  // and 999 is not found.
  ASSERT_EQ(display->signals.size(), 1U);
  EXPECT_EQ(display->signals[0].game_params_name, "PCEF001_Flag");
  EXPECT_EQ(display->signals[0].name, "Flag");
  ASSERT_EQ(display->loadout.size(), 1U);
  // The hull has a translated name but no description, which is reported as unset and not as empty
  // text.
  EXPECT_EQ(display->loadout[0], (BuildEntry{"PUH001_Hull", "Hull (A)", std::nullopt}));
  // The unknown id between the two abilities is skipped and the list closes up, so PCY002 moves
  // from third place in the build to index 1.
  ASSERT_EQ(display->abilities.size(), 2U);
  EXPECT_EQ(display->abilities[0].name, "Repair Party");
  EXPECT_EQ(display->abilities[1].game_params_name, "PCY002");
  // A missing translation leaves the name unset instead of filling in the parameter name.
  EXPECT_EQ(display->abilities[1].name, std::nullopt);
}

TEST(BuildDisplay, CaptainSkillsOfTheShipClass) {
  const auto provider = display_provider();
  const auto& captain = ship_param(*provider, kOldCaptain);
  // Copies the cruiser and changes only its species, so one build is shown for several classes.
  // The three learned lists differ from each other, so the skills that come back tell which list
  // was read.
  const auto with_captain = [&](gp::Species species) {
    gp::Param ship = ship_param(*provider, kShip);
    ship.species = gp::ParamSpecies{species};
    PlayerBattleSummary s = summary({});
    s.captain = krev_battle_world::Captain{provider->game_param_by_id(captain.id).value()};
    auto& skills = s.vehicle_state.props.learned_skills;
    // The lists are indexed by SkillShipClass and hold skill_type values: 3 is GmTurn and 4 is
    // DetectionAlert.
    skills[static_cast<std::size_t>(SkillShipClass::Submarine)] = {4};
    skills[static_cast<std::size_t>(SkillShipClass::Cruiser)] = {3, 4};
    skills[static_cast<std::size_t>(SkillShipClass::Auxiliary)] = {3};
    return resolve_captain_skills(*roster_test::roster_player(ship, s), *provider, kOldBuild);
  };
  // Flattens the groups in order, so tier order stays visible in the names. Both the display and
  // its grid must hold a value, as they are dereferenced without a check.
  const auto learned_names = [](const std::optional<krev_replay_insights::player_build::PlayerBuildDisplay>& display) {
    std::vector<std::string> names;
    for (const auto& group : *display->captain_skills) {
      for (const auto& entry : group.entries) names.push_back(entry.internal_name);
    }
    return names;
  };
  const auto submarine = with_captain(gp::Species::Submarine);
  ASSERT_TRUE(submarine && submarine->captain_skills);
  // The crew also has GmTurn, but the submarine list holds only 4, so GmTurn must not appear.
  EXPECT_EQ(learned_names(submarine), (std::vector<std::string>{"DetectionAlert"}));
  EXPECT_EQ(learned_names(with_captain(gp::Species::Cruiser)), (std::vector<std::string>{"GmTurn", "DetectionAlert"}));
  // An auxiliary ship's captain is described with an empty set, not with the auxiliary list.
  const auto auxiliary = with_captain(gp::Species::Auxiliary);
  ASSERT_TRUE(auxiliary && auxiliary->captain_skills);
  // The auxiliary list holds skill 3, so GmTurn would show up here if that list were read.
  EXPECT_TRUE(auxiliary->captain_skills->empty());

  // A captain parameter that is not a crew, no summary, or a ship of an unknown class.
  PlayerBattleSummary odd = summary({});
  // The flag is a known parameter, so the captain is present but carries no crew data.
  odd.captain = krev_battle_world::Captain{provider->game_param_by_id(GameParamId{kFlag}).value()};
  const auto not_crew = resolve_captain_skills(*roster_test::roster_player(ship_param(*provider, kShip), odd),
                                               *provider, kOldBuild);
  ASSERT_TRUE(not_crew.has_value());
  EXPECT_FALSE(not_crew->captain_skills.has_value());
  // This case and the next give no display at all, while the wrong captain above costs only the
  // skill grid.
  EXPECT_FALSE(resolve_captain_skills(*roster_test::roster_player(ship_param(*provider, kShip), std::nullopt),
                                      *provider, kOldBuild));
  EXPECT_FALSE(resolve_captain_skills(
      *roster_test::roster_player(ship_param(*provider, kUnknownClass), summary({})), *provider, kOldBuild));
}

TEST(BuildDisplay, EntryTextFromTextOrKnownLines) {
  struct Case {
    std::optional<std::string> text;
    std::vector<gp::ModifierLine> lines;
    std::optional<std::string> expected;
  };
  const gp::ModifierLine a{"a", "+5% range", false};
  // The third field marks a line without a known text; such lines are left out of the joined text.
  const gp::ModifierLine raw{"odd", "odd: 1.5", true};
  const gp::ModifierLine c{"c", "-10% reload", false};
  // In the first case an empty description still counts as a text, so line a is not used. The
  // second drops the raw line from the middle without leaving a blank line. When no usable line
  // remains, the result is unset and not an empty string.
  const Case cases[] = {
      {"", {a}, ""},
      {std::nullopt, {a, raw, c}, "+5% range\n-10% reload"},
      {std::nullopt, {raw}, std::nullopt},
      {std::nullopt, {}, std::nullopt},
  };
  for (const Case& test : cases) {
    gp::ItemDescription description;
    description.description = test.text;
    description.lines = test.lines;
    EXPECT_EQ(entry_text(description), test.expected);
  }
}

}  // namespace
