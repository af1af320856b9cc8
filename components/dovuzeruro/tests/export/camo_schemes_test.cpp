/*
 * Checks how a ship's camouflage list is put together from a small XML catalogue and a hand-made
 * set of game parameters, how a vehicle is found from its folder name, and how material ids become
 * names and paths. The catalogue and the parameters are built as a pair: parameters refer to
 * catalogue entries by camouflage name, and many entries exist to be left out for one particular
 * reason. Changing one side therefore usually means changing the other and the expected rows. The
 * tests flatten schemes into tuples with rows() so that order, group, name and texture are
 * compared at once.
 */
#include "dovuzeruro/export/camo_schemes.hpp"

#include <gtest/gtest.h>

#include "../models/assets_forge.hpp"

#include <tuple>

namespace {

using namespace dovuzeruro::model_export;
namespace gp = dovuzeruro::game_params;

// Each camouflage has its own texture file name, so a row shows which definition was picked.
// C_Tile is defined twice, the one bound to a target ship first; C_Bare has no textures;
// C_NoScheme refers to a colour scheme that is not defined.
constexpr std::string_view kCatalogueXml = R"(<data>
  <colorScheme><name>Scheme_A</name><color0>1 0 0 1</color0><color1>0 1 0 1</color1></colorScheme>
  <camouflage><name>C_Own</name><colorSchemes>Scheme_A</colorSchemes><useColorScheme>true</useColorScheme>
    <Textures><Hull>own.dds</Hull></Textures><UV><Hull><scale>2 2</scale></Hull></UV></camouflage>
  <camouflage><name>C_Both</name><tiled>true</tiled><Textures><Tile>both.dds</Tile></Textures></camouflage>
  <camouflage><name>C_Unpeculiar</name><Textures><Hull>unpeculiar.dds</Hull></Textures></camouflage>
  <camouflage><name>C_Bare</name></camouflage>
  <camouflage><name>C_NoScheme</name><colorSchemes>Missing</colorSchemes><useColorScheme>true</useColorScheme>
    <Textures><Hull>noscheme.dds</Hull></Textures></camouflage>
  <camouflage><name>C_Indexed</name><Textures><Hull>indexed.dds</Hull></Textures></camouflage>
  <camouflage><name>C_Tile</name><tiled>true</tiled><targetShip>PASC001_Ship</targetShip>
    <Textures><Tile>tile_ship.dds</Tile></Textures></camouflage>
  <camouflage><name>C_Tile</name><tiled>true</tiled><Textures><Tile>tile_any.dds</Tile></Textures></camouflage>
  <camouflage><name>C_Cons</name><Textures><Hull>cons.dds</Hull></Textures></camouflage>
  <camouflage><name>C_Hidden</name><Textures><Hull>hidden.dds</Hull></Textures></camouflage>
  <camouflage><name>C_Plain</name><Textures><Hull>plain.dds</Hull></Textures></camouflage>
  <camouflage><name>C_Destroyed</name><Textures><Hull>destroyed.dds</Hull></Textures></camouflage>
</data>)";

gp::Param param(std::uint64_t id, std::string index, std::string name, gp::ParamData data,
                std::optional<gp::ParamSpecies> species = std::nullopt) {
  gp::Param p;
  p.id = gp::GameParamId{id};
  p.index = std::move(index);
  p.name = std::move(name);
  p.species = std::move(species);
  p.data = std::move(data);
  return p;
}

// With the defaults this is a visible, untiled exterior; `camo` and `unpeculiar` are separate so
// that a parameter can carry just the second.
gp::Exterior exterior(std::optional<std::string> camo, bool tileflage = false, bool hidden = false,
                      std::optional<std::string> unpeculiar = std::nullopt) {
  gp::Exterior e;
  e.camouflage = std::move(camo);
  e.is_tileflage = tileflage;
  e.hidden = hidden;
  e.unpeculiar_camouflage = std::move(unpeculiar);
  return e;
}

gp::Vehicle vehicle(std::optional<std::string> model_path, std::vector<std::string> permoflages = {}) {
  gp::Vehicle v;
  v.model_path = std::move(model_path);
  v.permoflages = std::move(permoflages);
  return v;
}

gp::ParamSpecies species(gp::Species s) { return gp::ParamSpecies{s}; }

// Parameter order matters, because several expectations depend on the first match winning. The
// first vehicle has no model path, so the folder search has to pass over it. PASC001_Later shares
// the folder of PASC001_Ship but comes after it.
std::shared_ptr<gp::GameMetadataProvider> make_provider() {
  std::vector<gp::Param> params;
  params.push_back(param(1, "PJSB001", "PJSB001_NoModel", vehicle(std::nullopt, {"PCEM001_Own"})));
  params.push_back(param(2, "PJSB002", "PJSB002_Other", vehicle("content/ships/JSB002_Other/JSB002.model")));
  // The list mixes entries that yield a scheme with ones that must drop out: a repeated name, a
  // name without a parameter, a ShipDestruction exterior, a vehicle, and C_Bare, which has no
  // textures. PCEM002 and PCEM006 are given by index instead of full name.
  params.push_back(param(3, "PASC001", "PASC001_Ship",
                         vehicle("content/ships/ASC001_Ship/ASC001_Ship.model",
                                 {"PCEM001_Own", "PCEM002", "PCEM003_Unpeculiar", "PCEM004_Bare", "PCEM005_NoScheme",
                                  "PCEM001_Own", "PCEM099_Missing", "PCED001_Destroyed", "PJSB002_Other", "PCEM006"})));
  params.push_back(param(4, "PASC001X", "PASC001_Later", vehicle("content/ships/ASC001_Ship/Later.model")));
  params.push_back(param(11, "PCEM001", "PCEM001_Own", exterior("C_Own")));
  params.push_back(param(12, "PCEM002", "PCEM002_Both", exterior("C_Both", true), species(gp::Species::MSkin)));
  params.push_back(param(13, "PCEM003", "PCEM003_Unpeculiar", exterior(std::nullopt, false, false, "C_Unpeculiar")));
  params.push_back(param(14, "PCEM004", "PCEM004_Bare", exterior("C_Bare")));
  params.push_back(param(15, "PCEM005", "PCEM005_NoScheme", exterior("C_NoScheme")));
  params.push_back(param(16, "PCEM006", "PCEM006_Indexed", exterior("C_Indexed")));
  params.push_back(param(17, "PCED001", "PCED001_Destroyed", exterior("C_Destroyed"),
                         gp::ParamSpecies{std::string("ShipDestruction")}));
  // Its translation key below is IDS_PCEM010_STRASSE, so upper-casing the name has to turn ß into
  // SS; an ASCII-only conversion would miss the entry.
  params.push_back(param(20, "PCEM010", "PCEM010_Straße", exterior("C_Tile", true), species(gp::Species::MSkin)));
  // This skin and the next must stay out of the tiled group: this one is not a tileflage, and the
  // next is one but has just an unpeculiar camouflage.
  params.push_back(param(21, "PCEM011", "PCEM011_Flat", exterior("C_Plain", false), species(gp::Species::MSkin)));
  params.push_back(param(22, "PCEM012", "PCEM012_Unpec", exterior(std::nullopt, true, false, "C_Plain"),
                         species(gp::Species::MSkin)));
  params.push_back(param(30, "PCEC001", "PCEC001_First", exterior("C_Cons"), species(gp::Species::Camouflage)));
  params.push_back(param(31, "PCEC002", "PCEC002_Second", exterior("C_Cons"), species(gp::Species::Camouflage)));
  params.push_back(
      param(32, "PCEC003", "PCEC003_Hidden", exterior("C_Hidden", false, true), species(gp::Species::Camouflage)));
  // Repeats a camouflage from the ship's own list, so it appears as a consumable just when no
  // vehicle was found.
  params.push_back(param(33, "PCEC004", "PCEC004_Own", exterior("C_Own"), species(gp::Species::Camouflage)));
  auto provider = gp::GameMetadataProvider::from_parts(std::move(params), {});
  // PCEM002 has two keys on purpose: the ship lists it by index and gets the first text, while the
  // tiled group looks it up by full name and gets the second. PCEM005 has a key for its index
  // alone, although the ship lists its full name, which tests the fallback.
  provider->set_translations(dovuzeruro::gettext::MessageCatalog::from_map({
      {"IDS_PCEM001_OWN", "Own camouflage"},
      {"IDS_PCEM002", "Both, from the ship's list"},
      {"IDS_PCEM002_BOTH", "Both, tiled"},
      {"IDS_PCEM005", "No scheme (localized)"},
      {"IDS_PCEM010_STRASSE", "Street"},
      {"IDS_PCEC001_FIRST", "Consumable"},
      {"IDS_PCEC004_OWN", "Own as consumable"},
  }));
  return provider;
}

const CamoCatalogue& catalogue() {
  // Parsed once and shared by the tests. A parse failure becomes an empty catalogue here, which is
  // why the first test asserts that it has camouflages.
  static const CamoCatalogue c =
      CamoCatalogue::parse(std::vector<std::uint8_t>(kCatalogueXml.begin(), kCatalogueXml.end()))
          .value_or(CamoCatalogue{});
  return c;
}

// (group, camouflage name, display name, texture)
using Row = std::tuple<int, std::string, std::string, std::string>;

std::vector<Row> rows(const std::vector<CamoScheme>& schemes) {
  std::vector<Row> out;
  for (const CamoScheme& s : schemes) {
    // Takes just the first texture, which is enough because each catalogue entry above has at most
    // one.
    std::string texture = s.textures.empty() ? "" : s.textures.begin()->second;
    out.emplace_back(s.group, s.camo_name, s.display_name, texture);
  }
  return out;
}

TEST(CamoSchemes, AssemblesTheThreeGroupsForAShip) {
  auto provider = make_provider();
  ASSERT_FALSE(catalogue().camouflages.empty());
  // The argument is the folder name, while targetShip in the catalogue holds the parameter name
  // PASC001_Ship; the vehicle lookup connects the two.
  std::vector<CamoScheme> schemes = assemble_camo_schemes(&catalogue(), *provider, "ASC001_Ship");
  const std::vector<Row> expected = {
      {0, "C_Own", "Own camouflage", "own.dds"},
      {0, "C_Both", "Both, from the ship's list", "both.dds"},  // listed as a tiled one too
      {0, "C_Unpeculiar", "C_Unpeculiar", "unpeculiar.dds"},
      {0, "C_NoScheme", "No scheme (localized)", "noscheme.dds"},
      {0, "C_Indexed", "C_Indexed", "indexed.dds"},  // the list names it by index
      {1, "C_Tile", "Street", "tile_ship.dds"},      // the definition meant for this ship
      {2, "C_Cons", "Consumable", "cons.dds"},       // the first of two parameters
  };
  EXPECT_EQ(rows(schemes), expected);

  // Stops the test before the indexing below if the list is shorter than expected.
  ASSERT_EQ(schemes.size(), expected.size());
  const CamoScheme& own = schemes[0];
  ASSERT_TRUE(own.colors);
  EXPECT_EQ((*own.colors)[0], (CamoColor{1, 0, 0, 1}));
  EXPECT_EQ((*own.colors)[1], (CamoColor{0, 1, 0, 1}));
  EXPECT_TRUE(own.use_color_scheme);
  EXPECT_FALSE(own.tiled);
  // The key is lower case although the XML element is Hull. The entry gives a scale alone, so the
  // offset stays 0, 0.
  EXPECT_EQ(own.uv.at("hull"), (CamoUvTransform{2, 2, 0, 0}));
  EXPECT_TRUE(schemes[1].tiled);
  EXPECT_FALSE(schemes[3].colors);  // its scheme is missing from the catalogue
  EXPECT_TRUE(schemes[3].use_color_scheme);
}

TEST(CamoSchemes, WithoutVehicleUsesNoShipIdentifier) {
  auto provider = make_provider();
  // Without a vehicle there is no ship list, so C_Both moves to the tiled group and C_Own to the
  // consumables. C_Tile uses its general definition, although the ship-bound one comes first in
  // the catalogue.
  const std::vector<Row> expected = {
      {1, "C_Both", "Both, tiled", "both.dds"},
      {1, "C_Tile", "Street", "tile_any.dds"},
      {2, "C_Cons", "Consumable", "cons.dds"},
      {2, "C_Own", "Own as consumable", "own.dds"},
  };
  EXPECT_EQ(rows(assemble_camo_schemes(&catalogue(), *provider, "Nowhere")), expected);
  EXPECT_TRUE(assemble_camo_schemes(nullptr, *provider, "ASC001_Ship").empty());
}

TEST(CamoSchemes, FindsVehicleByFolderSubstring) {
  auto provider = make_provider();
  struct Case {
    std::string_view dir;
    std::optional<std::string_view> model_path;
  };
  const Case cases[] = {
      {"ASC001_Ship", "content/ships/ASC001_Ship/ASC001_Ship.model"},  // the first of two matches
      {"ASC001", "content/ships/ASC001_Ship/ASC001_Ship.model"},       // a part of a folder name matches
      {"JSB002", "content/ships/JSB002_Other/JSB002.model"},
      {"asc001_ship", std::nullopt},
      {"Nowhere", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    auto found = find_vehicle_param_by_dir(provider->params(), c.dir);
    if (c.model_path) {
      ASSERT_TRUE(found);
      EXPECT_EQ((*found)->model_path, *c.model_path);
    } else {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error().to_string(), "Ship '" + std::string(c.dir) + "' not found in GameParams");
    }
  }
}

TEST(CamoMaterials, ListsEachMaterialOnceInRenderSetOrder) {
  assets_forge::Forge forge;
  const std::uint64_t hull = forge.add_path("content/ships/ASC001/materials/ASC001_Hull.mfm");
  const std::uint64_t deck = forge.add_path("content/ships/ASC001/materials/Deck.mfm");
  // Has an extension other than .mfm, which must remain part of the material name.
  const std::uint64_t odd = forge.add_path("content/ships/ASC001/materials/Odd.dds");
  // Nothing is left once the extension is removed, and the material is still listed, with an empty
  // name.
  const std::uint64_t bare = forge.add_path("content/ships/ASC001/materials/.mfm");
  const assets_forge::Bytes bytes = forge.build();
  auto assets = dovuzeruro::data::AssetsBin::parse(bytes);
  ASSERT_TRUE(assets) << assets.error().to_string();

  dovuzeruro::models::VisualPrototype visual;
  // Deck comes before the hull to show that the order follows the render sets, not the forge. The
  // ids 0 and 0xDEAD resolve to no path and are dropped; the second deck and hull are duplicates.
  for (std::uint64_t id : {deck, std::uint64_t{0}, hull, std::uint64_t{0xDEAD}, deck, odd, bare, hull}) {
    dovuzeruro::models::RenderSet render_set;
    render_set.material_mfm_path_id = id;
    visual.render_sets.push_back(render_set);
  }
  const std::vector<CamoMaterial> expected = {
      {"Deck", "content/ships/ASC001/materials/Deck.mfm"},
      {"ASC001_Hull", "content/ships/ASC001/materials/ASC001_Hull.mfm"},
      {"Odd.dds", "content/ships/ASC001/materials/Odd.dds"},
      {"", "content/ships/ASC001/materials/.mfm"},
  };
  EXPECT_EQ(collect_visual_materials(visual, *assets), expected);
  // The overload that takes a ready-made path index must give the same list as the one without it.
  EXPECT_EQ(collect_visual_materials(visual, *assets, assets->build_path_id_index()), expected);
  EXPECT_TRUE(collect_visual_materials(dovuzeruro::models::VisualPrototype{}, *assets).empty());
}

}  // namespace
