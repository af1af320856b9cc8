// The armor viewer's builds over a whole ship model: hull, turret and misc meshes with their
// categories, placements and albedo colours; the interactive armor; the albedo PNGs.

#include "dovuzeruro/export/hull_meshes.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/export/texture.hpp"

#include "../models/assets_forge.hpp"
#include "blank_ship_model.hpp"
#include "geometry_forge.hpp"
#include "rgba_dds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dovuzeruro::model_export;
using dovuzeruro::data::FileSystem;
using dovuzeruro::data::GamePath;
using dovuzeruro::data::MemoryFs;
using dovuzeruro::data::SharedBytes;
using dovuzeruro::game_params::MountSpecies;
using dovuzeruro::models::Mat4;
using geometry_forge::Bytes;

// A file system that counts how often each file is opened.
class CountingFs final : public FileSystem {
 public:
  explicit CountingFs(const std::map<std::string, Bytes>& files) : inner_(files) {}
  std::expected<std::vector<std::string>, dovuzeruro::data::VfsError> read_dir(std::string_view path) const override {
    return inner_.read_dir(path);
  }
  std::expected<dovuzeruro::data::VfsReader, dovuzeruro::data::VfsError> open_file(
      std::string_view path) const override {
    ++opens_[std::string(path)];
    return inner_.open_file(path);
  }
  std::expected<dovuzeruro::data::Metadata, dovuzeruro::data::VfsError> metadata(std::string_view path) const override {
    return inner_.metadata(path);
  }
  std::expected<bool, dovuzeruro::data::VfsError> exists(std::string_view path) const override {
    return inner_.exists(path);
  }
  int opens(const std::string& path) const {
    auto it = opens_.find(path);
    return it == opens_.end() ? 0 : it->second;
  }

 private:
  MemoryFs inner_;
  mutable std::map<std::string, int> opens_;
};

void put(Bytes& b, std::size_t at, std::uint64_t v, int width) {
  if (b.size() < at + width) b.resize(at + width, 0);
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 4×4 texture whose pixel at (column x, row y) is (10x, 10y, 7, 200).
Bytes texture_4x4() {
  Bytes pixels;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) pixels.insert(pixels.end(), {std::uint8_t(10 * x), std::uint8_t(10 * y), 7, 200});
  }
  return rgba_dds::write(4, 4, pixels);
}

struct VertexDesc {
  std::array<float, 3> position{};
  std::array<float, 2> uv{};  // stored as halves minus 0.5; exact for the values used here
  std::uint8_t bone = 0;
};

std::uint16_t half(float value) {
  // Values with few mantissa bits, infinities and NaN: what these tests store.
  if (std::isnan(value)) return 0x7E00;
  if (std::isinf(value)) return value < 0 ? 0xFC00 : 0x7C00;
  if (value == 0) return 0;
  const std::uint16_t sign = value < 0 ? 0x8000 : 0;
  const float a = value < 0 ? -value : value;
  std::uint16_t exponent = 15;
  float m = a;
  while (m >= 2) m /= 2, ++exponent;
  while (m < 1) m *= 2, --exponent;
  return static_cast<std::uint16_t>(sign | exponent << 10 | static_cast<std::uint16_t>((m - 1) * 1024));
}

// Vertices of the layout "xyznuviiww" (28 bytes).
Bytes vertices(const std::vector<VertexDesc>& specs) {
  Bytes b(28 * specs.size(), 0);
  for (std::size_t i = 0; i < specs.size(); ++i) {
    for (int k = 0; k < 3; ++k) put(b, 28 * i + 4 * k, std::bit_cast<std::uint32_t>(specs[i].position[k]), 4);
    put(b, 28 * i + 12, 0x007F0000, 4);  // normal (0, 0, 1)
    put(b, 28 * i + 16, half(specs[i].uv[0] - 0.5F), 2);
    put(b, 28 * i + 18, half(specs[i].uv[1] - 0.5F), 2);
    b[28 * i + 20] = specs[i].bone;
  }
  return b;
}

class ShipMeshes : public ::testing::Test {
 public:
  struct SetDesc {
    std::string name;
    std::uint64_t material = 0;  // path id
    bool uvs = true;
  };

  // A visual with one render set per entry of `sets`, each over the same three vertices, and its geometry.
  ModelPart part(const std::string& name, const std::vector<SetDesc>& sets, const std::vector<VertexDesc>& corners,
                 std::optional<geometry_forge::ArmorDesc> armor = std::nullopt) {
    ModelPart p;
    p.name = name;
    geometry_forge::GeometryDesc desc;
    desc.vertex_blocks.push_back({"set/xyznuviiww", 28, vertices(corners)});
    desc.vertex_blocks.push_back({"set/xyzn", 16, Bytes(16 * corners.size(), 0)});
    Bytes indices;
    for (std::uint32_t k = 0; k < 3; ++k) put(indices, 2 * k, k, 2);
    desc.index_blocks.push_back({2, indices});
    dovuzeruro::models::Lod lod;
    for (std::uint32_t s = 0; s < sets.size(); ++s) {
      desc.vertices_mapping.push_back(
          {s, sets[s].uvs ? std::uint16_t(0) : std::uint16_t(1), 0, 0, static_cast<std::uint32_t>(corners.size())});
      desc.indices_mapping.push_back({s, 0, 0, 0, 3});
      dovuzeruro::models::RenderSet set;
      set.name_id = forge.string_id(sets[s].name);
      set.vertices_mapping_id = set.indices_mapping_id = s;
      set.material_mfm_path_id = sets[s].material;
      p.visual.render_sets.push_back(set);
      lod.render_set_names.push_back(set.name_id);
    }
    p.visual.lods.push_back(lod);
    desc.armor = std::move(armor);
    p.geometry = geometry_forge::write_geometry(desc);
    return p;
  }

  void finish() {
    model.assets_bin = SharedBytes::from_vector(forge.build());
    fs = std::make_shared<CountingFs>(files);
    model.vfs = GamePath(fs);
  }

  std::vector<std::string> names(const std::vector<HullMesh>& meshes) {
    std::vector<std::string> out;
    for (const auto& m : meshes) out.push_back(m.name);
    return out;
  }

  assets_forge::Forge forge;
  std::map<std::string, Bytes> files;
  std::shared_ptr<CountingFs> fs;
  // Assembled by each test; the file system is replaced by finish().
  ShipModel model = blank_ship::model(GamePath(std::make_shared<CountingFs>(std::map<std::string, Bytes>{})));
};

const std::vector<VertexDesc> kTriangle = {
    {{1, 2, 3}, {1.25F, -0.25F}, 1}, {{0, 0, 1}, {1, 0}, 2}, {{4, 5, 6}, {0.5F, 0.75F}, 1}};
const Mat4 kPlacement = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
const Mat4 kPlacementFlipped = {1, 2, -3, 0, 4, 5, -6, 0, -7, -8, 9, 0, 10, 11, -12, 1};

TEST_F(ShipMeshes, TagsHullTurretAndMiscMeshes) {
  model.hull_parts.push_back(part("hull", {{"hull_a"}, {"hull_b"}}, kTriangle));
  model.turret_models.push_back(part("gun", {{"gun_body"}}, kTriangle));
  model.misc_models.push_back(part("lamp", {{"lamp_glass"}}, kTriangle));
  TurretInstance placed;
  placed.name = "HP_Gun_1";
  placed.transform = kPlacement;
  placed.species = MountSpecies::Main;
  // The pitch moves the vertices of bone 1 by (0, 10, 0).
  placed.pitch = PitchTransform{{1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 10, 0, 1}};
  // No placement: no mount, but still its category and bracketed name.
  TurretInstance unplaced;
  unplaced.name = "HP_Gun_2";
  unplaced.species = MountSpecies::Secondary;
  // No species: the Other group.
  TurretInstance bare;
  bare.name = "HP_Gun_3";
  bare.transform = kPlacement;
  model.turrets = {placed, unplaced, bare};
  MiscPart lamp;
  lamp.name = "MP_Lamp";
  lamp.transform = kPlacement;
  model.misc_parts = {lamp};
  finish();

  auto meshes = build_hull_meshes(model);
  ASSERT_TRUE(meshes) << meshes.error().to_string();
  EXPECT_EQ(names(*meshes), (std::vector<std::string>{"hull_a", "hull_b", "gun_body [HP_Gun_1]", "gun_body [HP_Gun_2]",
                                                      "gun_body [HP_Gun_3]", "lamp_glass [MP_Lamp]"}));
  const MeshCategory categories[] = {MeshCategory::Hull,        MeshCategory::Hull,
                                     MeshCategory::MainBattery, MeshCategory::SecondaryBattery,
                                     MeshCategory::Other,       MeshCategory::Misc};
  const std::optional<MountInfo> mounts[] = {std::nullopt,
                                             std::nullopt,
                                             MountInfo{kPlacementFlipped},
                                             std::nullopt,
                                             MountInfo{kPlacementFlipped},
                                             MountInfo{kPlacementFlipped}};
  ASSERT_EQ(meshes->size(), std::size(categories));
  for (std::size_t i = 0; i < meshes->size(); ++i) {
    SCOPED_TRACE((*meshes)[i].name);
    EXPECT_EQ((*meshes)[i].category, categories[i]);
    EXPECT_EQ((*meshes)[i].mount, mounts[i]);
  }
  EXPECT_EQ((*meshes)[2].positions, (std::vector<Vec3>{{1, 12, -3}, {0, 0, -1}, {4, 15, -6}}));
  EXPECT_EQ((*meshes)[3].positions, (std::vector<Vec3>{{1, 2, -3}, {0, 0, -1}, {4, 5, -6}}));

  // The model is left as it was, so a second build gives the same meshes.
  auto again = build_hull_meshes(model);
  ASSERT_TRUE(again);
  EXPECT_EQ(names(*again), names(*meshes));

  // A level of detail the visuals lack gives no meshes and no error.
  model.lod = 1;
  auto none = build_hull_meshes(model);
  ASSERT_TRUE(none) << none.error().to_string();
  EXPECT_TRUE(none->empty());
}

TEST_F(ShipMeshes, ColoursVerticesFromTheMaterialsAlbedo) {
  const auto painted = forge.add_path("content/ships/paints/hull.mfm");
  const auto broken = forge.add_path("content/ships/paints/rust.mfm");
  files["content/ships/paints/hull_a.dds"] = texture_4x4();
  files["content/ships/paints/rust_a.dds"] = Bytes{'D', 'D', 'S', ' ', 1, 2, 3};
  model.hull_parts.push_back(part(
      "hull", {{"hull_a", painted}, {"hull_b", painted, false}, {"rust_a", broken}, {"rust_b", broken}, {"bare", 0}},
      kTriangle));
  finish();

  auto meshes = build_hull_meshes(model);
  ASSERT_TRUE(meshes) << meshes.error().to_string();
  ASSERT_EQ(meshes->size(), 5u);
  // (1.25, -0.25) wraps to column 1, row 3; (1, 0) to column 0, row 0; (0.5, 0.75) to column 2, row 3.
  const std::vector<Rgba> expected = {
      {10 / 255.0F, 30 / 255.0F, 7 / 255.0F, 1}, {0, 0, 7 / 255.0F, 1}, {20 / 255.0F, 30 / 255.0F, 7 / 255.0F, 1}};
  EXPECT_EQ((*meshes)[0].colors, expected);
  EXPECT_EQ((*meshes)[0].material_path, "content/ships/paints/hull.mfm");
  // No texture coordinates, a texture that does not decode, no material: no colours.
  for (std::size_t i = 1; i < 5; ++i) EXPECT_TRUE((*meshes)[i].colors.empty()) << (*meshes)[i].name;
  EXPECT_EQ(fs->opens("/content/ships/paints/hull_a.dds"), 1);
  EXPECT_EQ(fs->opens("/content/ships/paints/rust_a.dds"), 1);
}

TEST_F(ShipMeshes, WrapsTextureCoordinatesIntoTheImage) {
  struct Case {
    std::array<float, 2> uv;
    int column, row;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {{{1.25F, -0.25F}, 1, 3},   {{1, 0}, 0, 0},    {{-2, -1}, 0, 0}, {{3.75F, 0.5F}, 3, 2},
                        {{-0.25F, 0.9375F}, 3, 3}, {{nan, inf}, 0, 0}};
  std::vector<VertexDesc> corners;
  for (const auto& c : cases) corners.push_back({{0, 0, 0}, c.uv, 0});
  const auto painted = forge.add_path("content/ships/paints/hull.mfm");
  files["content/ships/paints/hull_a.dds"] = texture_4x4();
  model.hull_parts.push_back(part("hull", {{"hull_a", painted}}, corners));
  finish();
  auto meshes = build_hull_meshes(model);
  ASSERT_TRUE(meshes) << meshes.error().to_string();
  const auto& colors = meshes->at(0).colors;
  ASSERT_EQ(colors.size(), std::size(cases));
  for (std::size_t i = 0; i < colors.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(colors[i], (Rgba{10.0F * cases[i].column / 255, 10.0F * cases[i].row / 255, 7 / 255.0F, 1}));
  }
}

TEST_F(ShipMeshes, CollectsEachMaterialsAlbedoOnce) {
  const auto painted = forge.add_path("content/ships/paints/hull.mfm");
  files["content/ships/paints/hull_a.dds"] = texture_4x4();
  model.hull_parts.push_back(part("hull", {{"hull_a", painted}, {"hull_b", painted}, {"bare", 0}}, kTriangle));
  finish();
  auto meshes = build_hull_meshes(model);
  ASSERT_TRUE(meshes);
  const int opens_by_build = fs->opens("/content/ships/paints/hull_a.dds");

  const auto albedos = collect_material_albedos(model, *meshes);
  ASSERT_EQ(albedos.size(), 1u);
  ASSERT_TRUE(albedos.contains("content/ships/paints/hull.mfm"));
  EXPECT_EQ(fs->opens("/content/ships/paints/hull_a.dds"), opens_by_build + 1);
  auto image = decode_png(albedos.at("content/ships/paints/hull.mfm"));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 4u);
  EXPECT_EQ(image->height, 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(image->rgba.begin() + 4 * 13, image->rgba.begin() + 4 * 14),
            (std::vector<std::uint8_t>{10, 30, 7, 255}));

  // Bytes that are no prototype database give nothing, not an error.
  model.assets_bin = SharedBytes::from_vector(Bytes{1, 2, 3});
  EXPECT_TRUE(collect_material_albedos(model, *meshes).empty());
}

TEST_F(ShipMeshes, BuildsHullAndTurretArmor) {
  using geometry_forge::ArmorDesc;
  // Normal bytes 255, 127.5 is not storable: (255, 0, 255) reads as (1, -1, 1).
  const ArmorDesc hull_armor{
      "CM_PA_hull", {{12, 1, {{{1, 2, 3}, {255, 0, 255}}, {{4, 5, 6}, {255, 0, 255}}, {{7, 8, 9}, {255, 0, 255}}}}}};
  const ArmorDesc gun_armor{"CM_PA_gun",
                            {{8, 2, {{{0, 0, 1}, {0, 0, 0}}, {{0, 1, 1}, {0, 0, 0}}, {{1, 0, 1}, {0, 0, 0}}}}}};
  model.hull_parts.push_back(part("hull", {{"hull_a"}}, kTriangle, hull_armor));
  model.turret_models.push_back(part("gun", {{"gun_body"}}, kTriangle, gun_armor));
  model.misc_models.push_back(part("lamp", {{"lamp_glass"}}, kTriangle, hull_armor));
  TurretInstance gun;
  gun.name = "HP_Gun_1";
  gun.armor_transform = kPlacement;
  gun.armor = ArmorThicknessMap{{8, {{1, 50}, {2, 76}}}};
  model.turrets = {gun};
  model.misc_parts = {MiscPart{"MP_Lamp", 0, kPlacement}};
  model.hull_armor = ArmorThicknessMap{{12, {{1, 19}}}, {8, {{2, 30}}}};
  // Armor needs no prototype database.
  model.assets_bin = SharedBytes::from_vector(Bytes{1, 2, 3});
  model.vfs = GamePath(std::make_shared<CountingFs>(files));

  auto armor = build_interactive_armor(model);
  ASSERT_TRUE(armor) << armor.error().to_string();
  ASSERT_EQ(armor->size(), 2u);
  EXPECT_EQ((*armor)[0].name, "CM_PA_hull");
  EXPECT_FALSE((*armor)[0].mount);
  EXPECT_EQ((*armor)[0].positions, (std::vector<Vec3>{{1, 2, -3}, {4, 5, -6}, {7, 8, -9}}));
  EXPECT_EQ((*armor)[0].normals, (std::vector<Vec3>(3, Vec3{1, -1, -1})));
  ASSERT_EQ((*armor)[0].plates.size(), 1u);
  EXPECT_EQ((*armor)[0].plates[0].thickness, 19);
  EXPECT_EQ((*armor)[1].name, "CM_PA_gun [HP_Gun_1]");
  EXPECT_EQ((*armor)[1].mount, MountInfo{kPlacementFlipped});
  ASSERT_EQ((*armor)[1].plates.size(), 1u);
  EXPECT_EQ((*armor)[1].plates[0].thickness, 76);
  EXPECT_EQ((*armor)[1].plates[0].layer_thicknesses, (std::vector<float>{50, 76}));
}

TEST_F(ShipMeshes, PutsContextOverWhatFailsToParse) {
  struct Case {
    const char* what;
    std::function<void(ShipModel&)> spoil;
    std::string meshes_context;  // empty: the build succeeds
    std::string armor_context;
  };
  const Case cases[] = {
      {"assets.bin", [](ShipModel& m) { m.assets_bin = SharedBytes::from_vector(Bytes(15, 0)); },
       "Failed to parse assets.bin for hull meshes", ""},
      {"hull geometry", [](ShipModel& m) { m.hull_parts[0].geometry.resize(71); },
       "Failed to parse hull geometry for hull meshes", "Failed to parse hull geometry for interactive armor"},
      {"turret geometry", [](ShipModel& m) { m.turret_models[0].geometry.resize(71); },
       "Failed to parse turret geometry for hull meshes", "Failed to parse turret geometry for interactive armor"},
      {"misc geometry of a model no part uses",
       [](ShipModel& m) {
         m.misc_parts.clear();
         m.misc_models[0].geometry.resize(71);
       },
       "Failed to parse misc geometry for hull meshes", ""},
  };
  model.hull_parts.push_back(part("hull", {{"hull_a"}}, kTriangle));
  model.turret_models.push_back(part("gun", {{"gun_body"}}, kTriangle));
  model.misc_models.push_back(part("lamp", {{"lamp_glass"}}, kTriangle));
  model.turrets = {TurretInstance{}};
  model.misc_parts = {MiscPart{"MP_Lamp", 0, std::nullopt}};
  finish();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShipModel spoiled = model;
    c.spoil(spoiled);
    auto meshes = build_hull_meshes(spoiled);
    ASSERT_FALSE(meshes);
    EXPECT_EQ(meshes.error().message(), c.meshes_context);
    EXPECT_FALSE(meshes.error().sources().empty());
    auto armor = build_interactive_armor(spoiled);
    if (c.armor_context.empty()) {
      EXPECT_TRUE(armor) << armor.error().to_string();
    } else {
      ASSERT_FALSE(armor);
      EXPECT_EQ(armor.error().message(), c.armor_context);
      EXPECT_TRUE(armor.error().to_string().starts_with(c.armor_context + ": parse error: header: "))
          << armor.error().to_string();
    }
  }
}

}  // namespace
