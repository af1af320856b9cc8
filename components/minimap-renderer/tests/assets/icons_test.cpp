/*
 * Checks the icon loaders against a sample tree and against file sets built in memory. A
 * table-driven test compares keys, picture sizes and the log line for the plain folders, while the
 * others look at single pixels, missing folders, name conversion and the SVG rasteriser. Where log
 * lines matter, the capture is opened before the load it watches.
 */
#include "krev_minimap_renderer/assets/icons.hpp"

#include "qh_test_log/capture.hpp"
#include "sample_vfs.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace krev_minimap_renderer::assets;
using namespace mm_assets_test;

const char* const kTarget = "krev_minimap_renderer::assets";

// Keys come out in the set's own iteration order, and the tests compare them as ordered lists.
std::vector<std::string> keys(const IconSet& set) {
  std::vector<std::string> out;
  for (const auto& [key, picture] : set) out.push_back(key);
  return out;
}

// Rows follow each other with 4 bytes to a pixel and alpha last: in an 18-wide picture, pixel (9,
// 14) starts at (14 * 18 + 9) * 4 = 1044, so its alpha is byte 1047.
std::uint8_t alpha(const RgbaImage& picture, std::uint32_t x, std::uint32_t y) {
  return picture.data[(std::size_t{y} * picture.width + x) * 4 + 3];
}

TEST(IconSets, LoadTheSampleFoldersByTheirNameRules) {
  // One folder to load: `keys` lists the expected names in order, the sizes hold for the whole
  // set, and `message` is the one log line allowed.
  struct Case {
    const char* name;
    std::function<IconSet(const BuildVfs&)> load;
    std::vector<std::string> keys;
    std::uint32_t width;
    std::uint32_t height;
    const char* message;
  };
  const std::vector<Case> cases{
      {"consumables",
       load_minimap_consumable_icons,
       {"PCY001_CrashCrew", "PCY009_RegenCrew", "PCY016_SmokeGenerator", "PCY020_SonarSearch", "PCY021_RLSSearch"},
       28,
       28,
       "Loaded consumable icons count=5"},
      {"ribbons",
       [](const BuildVfs& v) { return load_minimap_ribbon_icons(v, RibbonDirKind::Ribbons); },
       {"RIBBON_MAIN_CALIBER", "RIBBON_TORPEDO"},
       96,
       32,
       "Loaded ribbon icons count=2"},
      {"subribbons",
       [](const BuildVfs& v) { return load_minimap_ribbon_icons(v, RibbonDirKind::SubRibbons); },
       {"RIBBON_BULGE"},
       96,
       32,
       "Loaded ribbon icons count=1"},
      {"powerups",
       [](const BuildVfs& v) { return load_minimap_powerup_icons(v, 16); },
       {"damage", "speed"},
       16,
       16,
       "Loaded powerup icons count=2"},
      {"death causes",
       [](const BuildVfs& v) { return load_minimap_death_cause_icons(v, 16); },
       {"burning", "frags", "main_caliber", "torpedo"},
       16,
       16,
       "Loaded death cause icons count=4"},
      {"crew skills",
       [](const BuildVfs& v) { return load_minimap_crew_skill_icons(v, 36); },
       {"alpha_beta", "gamma_2"},
       36,
       36,
       "Loaded crew skill icons count=2"},
      {"signal flags",
       [](const BuildVfs& v) { return load_minimap_signal_flag_icons(v, 36); },
       {"PCEF001_Flag", "PCEF014_Flag"},
       36,
       36,
       "Loaded signal flag icons count=2"},
      {"modernizations",
       [](const BuildVfs& v) { return load_minimap_modernization_icons(v, 36); },
       {"PCM001_MainWeapon", "PCM030_Engine"},
       36,
       36,
       "Loaded modernization icons count=2"},
      {"buildings",
       load_minimap_building_icons,
       {"radar_ally", "radar_enemy", "radar_suppressed_enemy", "tower_ally", "tower_enemy", "tower_suppressed_enemy"},
       18,
       18,
       "Loaded building icons count=6"},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so the exact comparison below sees the lines of this load and not
    // those of earlier ones.
    qh_test::LogCapture log({kTarget});
    const auto set = c.load(sample_vfs());
    EXPECT_EQ(keys(set), c.keys) << c.name;
    for (const auto& [key, picture] : set) {
      EXPECT_EQ(picture.width, c.width) << key;
      EXPECT_EQ(picture.height, c.height) << key;
      EXPECT_EQ(picture.data.size(), std::size_t{c.width} * c.height * 4) << key;
    }
    EXPECT_EQ(log.messages(), std::vector<std::string>{c.message}) << c.name;
  }
}

TEST(IconSets, PlaneMarkersAreStretchedAndKeyedByFolder) {
  const auto set = load_minimap_plane_icons(sample_vfs());
  // That makes 75 pictures; a key joins the folder and the marker's name with a slash.
  EXPECT_EQ(set.size(), 3u * 5 * 5);
  const auto it = set.find("controllable/bomber_he_ally");
  ASSERT_NE(it, set.end());
  EXPECT_EQ(it->second.width, 18u);  // 30 x 60 in the file
  EXPECT_EQ(it->second.height, 18u);
  EXPECT_EQ(alpha(it->second, 9, 9), 200);
  EXPECT_TRUE(set.contains("airsupport/bomber_depth_charge_teamkiller"));
}

// A missing folder is no error and gives an empty set. The lines are expected in the order of the
// calls; the ship loader gives two and the building loader none.
TEST(IconSets, MissingFoldersGiveEmptySetsWithTheirLogLines) {
  const auto empty = memory_vfs({{"other/file.txt", bytes_of("x")}});
  qh_test::LogCapture log({kTarget});
  EXPECT_TRUE(load_minimap_ship_icons(empty).empty());
  EXPECT_TRUE(load_minimap_building_icons(empty).empty());
  EXPECT_TRUE(load_minimap_consumable_icons(empty).empty());
  EXPECT_TRUE(load_minimap_crew_skill_icons(empty, 36).empty());
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"Loaded ship icons count=0", "No ship icons loaded, using fallback circles",
                                      "Loaded consumable icons count=0", "crew skills dir not found"}));
}

// The file directly under `skills` wins over the one in `big`, and its name is kept as it is,
// without the change to lower case and underscores that names in `big` get.
TEST(IconSets, CrewSkillsAtTheTopLevelKeepTheirNamesAndSkipSubFolders) {
  const auto png = sample_file("gui/crew_commander/skills/big/icon_perk_AlphaBeta.png");
  const auto set = load_minimap_crew_skill_icons(memory_vfs({{"gui/crew_commander/skills/AlphaBeta.png", png},
                                                             {"gui/crew_commander/skills/big/icon_perk_Other.png", png},
                                                             {"gui/crew_commander/skills/notes.txt", bytes_of("x")}}),
                                                 36);
  EXPECT_EQ(keys(set), std::vector<std::string>{"AlphaBeta"});
}

// The only file in `big` is an inactive one and yields no icon, which brings in `small`. There the
// prefix goes and "ABCDef" becomes "abc_def", the run of capitals being split before its last
// letter; "_penalty" is left out.
TEST(IconSets, SmallCrewSkillsAreReadOnlyWhenBigGivesNothing) {
  const auto png = sample_file("gui/crew_commander/skills/big/icon_perk_AlphaBeta.png");
  const auto set =
      load_minimap_crew_skill_icons(memory_vfs({{"gui/crew_commander/skills/big/icon_perk_X_inactive.png", png},
                                                {"gui/crew_commander/skills/small/icon_perk_small_ABCDef.png", png},
                                                {"gui/crew_commander/skills/small/_penalty.png", png}}),
                                    36);
  EXPECT_EQ(keys(set), std::vector<std::string>{"abc_def"});
}

TEST(ShipIcons, SampleMarkersAreCroppedToTheirDrawing) {
  qh_test::LogCapture log({kTarget});
  const auto set = load_minimap_ship_icons(sample_vfs());
  EXPECT_EQ(set.size(), 36u);
  EXPECT_TRUE(set.contains("AirCarrier_last_visible"));
  EXPECT_TRUE(set.contains("Submarine_dead_self"));
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Loaded ship icons count=36"});

  // A 24-unit triangle in a 64-unit canvas fills the 18 x 18 icon after the crop.
  const auto& icon = set.at("Destroyer");
  // Stops here on a wrong width, as the byte offsets below are worked out for 18.
  ASSERT_EQ(icon.width, 18u);
  // Inside the triangle: white, opaque up to the filter's ringing.
  EXPECT_GE(alpha(icon, 9, 14), 250);
  EXPECT_EQ(std::vector<std::uint8_t>(icon.data.begin() + (14 * 18 + 9) * 4, icon.data.begin() + (14 * 18 + 9) * 4 + 3),
            (std::vector<std::uint8_t>{255, 255, 255}));
  // Two rows at either edge are searched, so the drawing may miss the outermost row and still
  // count as filling the icon.
  bool top = false;
  bool bottom = false;
  for (std::uint32_t x = 0; x < 18; ++x) {
    top = top || alpha(icon, x, 0) > 0 || alpha(icon, x, 1) > 0;
    bottom = bottom || alpha(icon, x, 16) > 0 || alpha(icon, x, 17) > 0;
  }
  EXPECT_TRUE(top && bottom);
}

// A valid but empty drawing gives a fully transparent icon of the asked size; broken markup and a
// size of 0 give no icon.
TEST(ShipIcons, RasterisingEdgeCases) {
  const auto blank =
      rasterize_svg_icon(bytes_of(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)"), 18);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->width, 18u);
  EXPECT_EQ(blank->height, 18u);
  EXPECT_EQ(blank->data, std::vector<std::uint8_t>(18 * 18 * 4, 0));
  EXPECT_FALSE(rasterize_svg_icon(bytes_of("<svg"), 18));
  EXPECT_FALSE(rasterize_svg_icon(bytes_of(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)"), 0));

  // The document cannot pull in files it names: a picture of a file on disk draws nothing.
  const auto sample_png = qh_test_paths::sample_dir() / "unpacked/gui/consumables/consumable_PCY001_CrashCrew.png";
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                          R"(width="10" height="10"><image width="10" height="10" xlink:href="file://)" +
                          sample_png.string() + R"("/></svg>)";
  const auto external = rasterize_svg_icon(bytes_of(svg), 18);
  ASSERT_TRUE(external);
  // Pixels taken from the named file would make a difference here; equality with the blank icon
  // shows that the link was ignored while the drawing itself was still accepted.
  EXPECT_EQ(external->data, blank->data);
}

// The scale follows the longer side: 18 / 40 = 0.45 makes the height 4.5, which when centred
// covers about 6.75 to 11.25. Row 9 is therefore solid, and rows 0 and 17 stay empty.
TEST(ShipIcons, WideDrawingsAreCentredVertically) {
  const auto icon = rasterize_svg_icon(
      bytes_of(
          R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="10"><rect width="40" height="10" fill="red"/></svg>)"),
      18);
  ASSERT_TRUE(icon);
  EXPECT_EQ(alpha(*icon, 9, 0), 0);
  EXPECT_EQ(alpha(*icon, 9, 9), 255);
  EXPECT_EQ(alpha(*icon, 9, 17), 0);
  // Byte (9 * 18 + 9) * 4 = 684 is the red channel of the pixel at (9, 9).
  EXPECT_EQ(icon->data[(9 * 18 + 9) * 4], 255);
}

}  // namespace
