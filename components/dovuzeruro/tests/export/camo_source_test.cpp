// The camouflage source of an assembled ship.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camo_fixtures.hpp"
#include "dovuzeruro/export/camo_textures.hpp"

namespace {

using namespace dovuzeruro::model_export;
using camo_fixtures::Files;
using camo_fixtures::part;
using camo_fixtures::scheme;
using camo_fixtures::ShipFixture;
using camo_fixtures::turret;
namespace data = dovuzeruro::data;

const std::string kFolder = std::string(kCamoTextureFolder) + "/";
// Materials of the fixture ship live here, apart from the camouflage folder.
const std::string kShip = "content/ships/X/";

TEST(CamoSourceOfShip, ListsEachMaterialOnceHullFirstAndTheUnusedTextureOnlyCamos) {
  ShipFixture ship;
  auto hull = ship.visual({kShip + "XYZ_Hull.mfm", kShip + "Shared.mfm"});
  // Of these three, just the gun is new: turrets/Shared.mfm has a different path from the hull's
  // Shared.mfm but the same name, and XYZ_Hull repeats the hull's path.
  auto gun = ship.visual({kShip + "turrets/XGM1_Gun.mfm", kShip + "turrets/Shared.mfm", kShip + "XYZ_Hull.mfm"});
  auto flag = ship.visual({kShip + "misc/Flag.mfm"});
  auto schemes = std::vector{scheme("Used", {{"hull", kFolder + "XYZ_Hull_Used.dds"}})};
  schemes.back().group = 2;
  // One byte of content is enough, since building the source depends on file names and does not
  // decode them. The Used texture belongs to a catalogue scheme and so must not appear as
  // texture-only; the Zebra file shows that materials of misc parts are searched too.
  const Files files = {{kFolder + "XYZ_Hull_Autumn.dds", {1}},
                       {kFolder + "XYZ_Hull_Used.dds", {1}},
                       {kFolder + "Flag_Zebra_a.dds", {1}}};
  // three instances of one turret model, and one whose model index is out of range
  const ShipModel model = ship.model(files, {part("hull", hull)}, {part("gun", gun)},
                                     {turret("HP_1", 0), turret("HP_2", 0), turret("HP_3", 0), turret("HP_4", 7)},
                                     {part("flag", flag)}, schemes, {});
  const auto assets = ship.parse(model);
  ASSERT_TRUE(assets) << assets.error().to_string();

  const CamoSource source = build_camo_source(model, *assets);
  // Hull parts come first, then turret models, then misc parts. The path kept for Shared is the
  // hull's, because the first occurrence wins.
  const std::vector<CamoMaterial> expected = {{"XYZ_Hull", kShip + "XYZ_Hull.mfm"},
                                              {"Shared", kShip + "Shared.mfm"},
                                              {"XGM1_Gun", kShip + "turrets/XGM1_Gun.mfm"},
                                              {"Flag", kShip + "misc/Flag.mfm"}};
  EXPECT_EQ(source.items, expected);
  EXPECT_EQ(source.part_names, (std::vector<std::string>{"XYZ_Hull", "Shared", "XGM1_Gun", "Flag"}));
  EXPECT_EQ(source.texture_only_camos, (std::vector<std::string>{"Autumn", "Zebra"}));
  ASSERT_EQ(source.schemes.size(), 1u);
  EXPECT_EQ(source.schemes[0].camo_name, "Used");
  // Each entry is a kind and an index into that kind's own list, so the catalogue entry restarts
  // at 0 after the two texture-only ones.
  EXPECT_EQ(source.scheme_list,
            (std::vector<CamoSchemeEntry>{
                {CamoSchemeKind::TextureOnly, 0}, {CamoSchemeKind::TextureOnly, 1}, {CamoSchemeKind::Catalogue, 0}}));

  // load_camo_source parses the model's assets itself and must reach the same materials as the two
  // separate steps above.
  const auto loaded = load_camo_source(model);
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  EXPECT_EQ(loaded->items, expected);
}

TEST(CamoSourceOfShip, FailsOnlyWhenAssetsBinDoesNotParse) {
  ShipFixture ship;
  ShipModel model = ship.model({}, {}, {}, {}, {}, {}, {});
  // Replaces the valid archive made by the fixture with three bytes that are too short to parse.
  model.assets_bin = data::SharedBytes::from_vector({1, 2, 3});
  const auto loaded = load_camo_source(model);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), "Failed to parse assets.bin for camo source");
  // The outer message gives the context, and the parser's own error must still be reachable inside
  // it.
  EXPECT_NE(loaded.error().find<dovuzeruro::data::AssetsBinError>(), nullptr);
}

}  // namespace
