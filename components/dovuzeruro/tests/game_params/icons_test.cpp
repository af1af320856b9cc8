/*
 * Checks the path from an icon request to its bytes: a kind names a folder, a request expands to
 * an ordered list of candidate paths, and the first candidate present in the file tree is read.
 * Names are checked before they become part of a path, and a rejected name yields an empty list,
 * so the later steps find nothing. The file tests run against an in-memory tree, so they need no
 * installed game data.
 */
#include "dovuzeruro/game_params/icons.hpp"

#include <gtest/gtest.h>

#include <map>

namespace dovuzeruro::game_params {
namespace {

using Paths = std::vector<std::string>;

// Keys are full paths from the root of the tree and values are the raw file contents.
data::BuildVfs vfs_of(const std::map<std::string, std::vector<std::uint8_t>>& files) {
  return data::BuildVfs(std::make_shared<data::MemoryFs>(files));
}

TEST(IconFolders, OneFolderAndNamePerKind) {
  struct Case {
    // A kind is built either from one of its own values or from a PlaneMarkerKind, which selects
    // the subfolder and appears in brackets in the debug text.
    AssetIconKind kind;
    const char* dir;
    const char* name;
  };
  const Case cases[] = {
      {AssetIconKind::ShipClassIcons, "gui/fla/minimap/ship_icons", "ShipClassIcons"},
      {AssetIconKind::SelfShipIcons, "gui/fla/minimap/ship_icons_self", "SelfShipIcons"},
      {AssetIconKind(PlaneMarkerKind::Consumables), "gui/battle_hud/markers_minimap/plane/consumables",
       "PlaneMarkers(Consumables)"},
      {AssetIconKind(PlaneMarkerKind::Controllable), "gui/battle_hud/markers_minimap/plane/controllable",
       "PlaneMarkers(Controllable)"},
      {AssetIconKind(PlaneMarkerKind::AirSupport), "gui/battle_hud/markers_minimap/plane/airsupport",
       "PlaneMarkers(AirSupport)"},
      {AssetIconKind::BuildingIcons, "gui/battle_hud/markers/building_icons/normal", "BuildingIcons"},
      {AssetIconKind::Consumables, "gui/consumables", "Consumables"},
      {AssetIconKind::CrewSkills, "gui/crew_commander/skills", "CrewSkills"},
      {AssetIconKind::Modernizations, "gui/modernization_icons", "Modernizations"},
      {AssetIconKind::SignalFlags, "gui/signal_flags", "SignalFlags"},
      {AssetIconKind::DeathCauseIcons, "gui/battle_hud/icon_frag", "DeathCauseIcons"},
      {AssetIconKind::PowerupDrops, "gui/powerups/drops", "PowerupDrops"},
      {AssetIconKind::CapturePoint, "gui/battle_hud/markers/capture_point", "CapturePoint"},
      {AssetIconKind::Ribbons, "gui/ribbons", "Ribbons"},
      {AssetIconKind::SubRibbons, "gui/ribbons/subribbons", "SubRibbons"},
      {AssetIconKind::Achievements, "gui/achievements", "Achievements"},
      {AssetIconKind::NationFlags, "gui/nation_flags/tiny", "NationFlags"},
      {AssetIconKind::Silhouettes, "gui/ships_silhouettes", "Silhouettes"},
  };
  for (const Case& c : cases) {
    // Comparing with a one-element list also fails if a kind gains a second folder.
    EXPECT_EQ(c.kind.candidate_dirs(), Paths{c.dir}) << c.name;
    EXPECT_EQ(c.kind.debug_string(), c.name);
  }
  // Both sides are plane markers, so equality has to look at the nested kind as well.
  EXPECT_FALSE(AssetIconKind(PlaneMarkerKind::AirSupport) == AssetIconKind(PlaneMarkerKind::Consumables));
  EXPECT_TRUE(AssetIconKind(AssetIconKind::Ribbons) == AssetIconKind::Ribbons);
}

TEST(IconPaths, CandidatesPerVariant) {
  const std::string skill = "ConsumablesReload";
  // Order matters within a list, because lookup takes the first path that exists. Specific names
  // therefore come before general ones: a dead cruiser tries its own self icon before the shared
  // one. The Visible state adds no suffix, and a species name is lower-cased with its space kept,
  // as in "minimap_fire control.svg".
  const std::pair<IconRequest, Paths> cases[] = {
      {{IconRequest::MinimapShip{Species::Battleship, MinimapVisibility::LastVisible}},
       {"gui/fla/minimap/ship_icons/minimap_battleship_last_visible.svg"}},
      {{IconRequest::MinimapShip{Species::Battleship, MinimapVisibility::Visible}},
       {"gui/fla/minimap/ship_icons/minimap_battleship.svg"}},
      {{IconRequest::MinimapShip{Species::Null, MinimapVisibility::Dead}},
       {"gui/fla/minimap/ship_icons/minimap_null_dead.svg"}},
      {{IconRequest::MinimapShip{Species::FireControl, MinimapVisibility::Visible}},
       {"gui/fla/minimap/ship_icons/minimap_fire control.svg"}},
      {{IconRequest::MinimapSelf{Species::Cruiser, false}},
       {"gui/fla/minimap/ship_icons_self/minimap_self_dead_cruiser.svg",
        "gui/fla/minimap/ship_icons_self/minimap_self_dead.svg"}},
      {{IconRequest::Consumable{"PCY009_CrashCrew"}}, {"gui/consumables/consumable_PCY009_CrashCrew.png"}},
      {{IconRequest::Achievement{"WARRIOR"}}, {"gui/achievements/icon_achievement_WARRIOR.png"}},
      {{IconRequest::Ribbon{"ribbon_frag"}}, {"gui/ribbons/ribbon_frag.png"}},
      {{IconRequest::SubRibbon{"subribbon_x"}}, {"gui/ribbons/subribbons/subribbon_x.png"}},
      {{IconRequest::Modernization{"PCM001"}}, {"gui/modernization_icons/icon_modernization_PCM001.png"}},
      {{IconRequest::SignalFlag{"PCEF001"}}, {"gui/signal_flags/PCEF001.png"}},
      {{IconRequest::NationFlag{"usa"}}, {"gui/nation_flags/tiny/flag_usa.png"}},
      {{IconRequest::Silhouette{"PASB001"}}, {"gui/ships_silhouettes/PASB001.png"}},
      {{IconRequest::CapturePointFlag{CapturePointRelation::Neutral}},
       {"gui/battle_hud/markers/capture_point/icon_base_neutral_flag.png"}},
      {{IconRequest::CrewSkill{skill}},
       {"gui/crew_commander/skills/consumables_reload.png",
        "gui/crew_commander/skills/big/icon_perk_ConsumablesReload.png",
        "gui/crew_commander/skills/small/icon_perk_ConsumablesReload.png",
        "gui/crew_commander/skills/small/icon_perk_small_ConsumablesReload.png"}},
  };
  for (const auto& [request, expected] : cases) {
    // The variant index is printed on failure to tell which kind of request went wrong.
    EXPECT_EQ(request.candidate_paths(), expected) << request.value.index();
  }
}

TEST(IconPaths, SnakeCase) {
  // A run of capitals stays one word until a capital followed by a lower-case letter starts the
  // next, so "AIGuns" splits before the G and gives "ai_guns". Digits form words of their own, and
  // dashes, spaces and repeated underscores collapse into one underscore.
  const std::pair<const char*, const char*> cases[] = {
      {"ConsumablesReload", "consumables_reload"},
      {"Hull2Armor", "hull_2_armor"},
      {"already_snake_case", "already_snake_case"},
      {"AIGunsEfficiencyModifier", "ai_guns_efficiency_modifier"},
      {"HEAmmo", "he_ammo"},
      {"ABC", "abc"},
      {"mixed-Words and__spaces", "mixed_words_and_spaces"},
      {"a1b", "a_1_b"},
      {"", ""},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(snake_case(name), expected) << name;
}

TEST(IconPaths, NamesFromReplaysStayInsideTheIconFolders) {
  // Covers parent and current folder names, the empty name, both kinds of slash and a control
  // character.
  for (const char* bad : {"../../secret", "..", ".", "", "a/b", "a\\b", "x\ny"}) {
    EXPECT_TRUE(IconRequest{IconRequest::Ribbon{bad}}.candidate_paths().empty()) << bad;
  }
  // The explicit length keeps the zero byte and the b; without it the string would end after "a"
  // and the check would see an ordinary name.
  const std::string nul("a\0b", 3);
  EXPECT_FALSE(is_safe_path_component(nul));
  EXPECT_FALSE(is_safe_path_component("a\x7f"));
  // Spaces have to stay allowed, since a species name can contain one.
  EXPECT_TRUE(is_safe_path_component("Fire control"));
  const std::string skill = "../../../secret";
  EXPECT_TRUE(IconRequest{IconRequest::CrewSkill{skill}}.candidate_paths().empty());

  // A file that a crafted name would reach is never found.
  const auto root = vfs_of({{"gui/secret.png", {1}}, {"gui/ribbons/x.png", {2}}});
  EXPECT_EQ(read_icon_file({IconRequest::SubRibbon{".."}}, root), std::nullopt);
  // Joined without a check, this name would give "gui/ribbons/../secret.png", which is the
  // existing "gui/secret.png".
  EXPECT_EQ(load_icon_image({IconRequest::Ribbon{"../secret"}}, root), std::nullopt);
  // An ordinary name in the same tree does load, so the empty results above come from the names
  // and not from the setup.
  EXPECT_EQ(load_icon_image({IconRequest::Ribbon{"x"}}, root), std::vector<std::uint8_t>{2});
}

TEST(IconFiles, FirstExistingCandidateAndItsBytes) {
  // The tree leaves out the cruiser-specific self icon and the first two skill candidates, which
  // forces the lookup to move down its list.
  const auto root = vfs_of({{"gui/fla/minimap/ship_icons_self/minimap_self_dead.svg", {'<', 's'}},
                            {"gui/crew_commander/skills/small/icon_perk_DetectionAlert.png", {9, 8, 7}},
                            {"gui/crew_commander/skills/small/icon_perk_small_DetectionAlert.png", {1}},
                            {"gui/ribbons/empty.png", {}}});
  const auto self = read_icon_file({IconRequest::MinimapSelf{Species::Cruiser, false}}, root);
  // Stops the test here if nothing was found, because the next line dereferences the result.
  ASSERT_TRUE(self);
  EXPECT_EQ(self->as_str(), "gui/fla/minimap/ship_icons_self/minimap_self_dead.svg");
  const std::string skill = "DetectionAlert";
  // The third and fourth candidates both exist; getting {9, 8, 7} and not {1} shows that the
  // earlier one wins.
  EXPECT_EQ(load_icon_image({IconRequest::CrewSkill{skill}}, root), (std::vector<std::uint8_t>{9, 8, 7}));

  // An empty file is found but gives no picture; a missing one gives neither.
  EXPECT_TRUE(read_icon_file({IconRequest::Ribbon{"empty"}}, root));
  EXPECT_EQ(load_icon_image({IconRequest::Ribbon{"empty"}}, root), std::nullopt);
  EXPECT_EQ(read_icon_file({IconRequest::Ribbon{"missing"}}, root), std::nullopt);
  EXPECT_EQ(load_icon_image({IconRequest::MinimapShip{Species::Destroyer, MinimapVisibility::Visible}}, root),
            std::nullopt);
}

}  // namespace
}  // namespace dovuzeruro::game_params
