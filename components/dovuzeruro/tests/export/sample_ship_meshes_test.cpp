// Every ship of the sample installation, written by the Python generator and assembled by the program:
// its hull meshes and interactive armor hold together and carry their categories and placements.

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/export/hull_meshes.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/export/texture.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "installation_assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "qh_test_paths/paths.hpp"

namespace {

using namespace dovuzeruro;
using model_export::MeshCategory;

// Serves hull and armor meshes alike, as both have positions, normals and indices. Emptiness is
// tested on its own because zero indices would pass both the multiple-of-three test and all_of.
// With 24 positions the largest index allowed is 23.
template <class Mesh>
void expect_whole(const Mesh& mesh, const std::string& what) {
  EXPECT_FALSE(mesh.positions.empty()) << what;
  EXPECT_EQ(mesh.normals.size(), mesh.positions.size()) << what;
  EXPECT_FALSE(mesh.indices.empty()) << what;
  EXPECT_EQ(mesh.indices.size() % 3, 0U) << what;
  EXPECT_TRUE(std::ranges::all_of(mesh.indices, [&](std::uint32_t i) { return i < mesh.positions.size(); })) << what;
}

TEST(SampleShipMeshes, EveryShipBuildsItsMeshesAndArmor) {
  const auto assets = export_test::sample_ship_assets();
  int ships = 0;
  for (const auto& [param, vehicle] : export_test::ships_of(*assets)) {
    ++ships;
    SCOPED_TRACE(param->index);
    const auto model = model_export::load_ship_model(*assets, *vehicle, {});
    ASSERT_TRUE(model) << model.error().to_string();

    // GoogleTest holds one stderr capture at a time, so this one is closed before the first ASSERT
    // below: returning with it still open would make the next CaptureStderr abort.
    testing::internal::CaptureStderr();
    const auto meshes = model_export::build_hull_meshes(*model);
    const auto armor = model_export::build_interactive_armor(*model);
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(meshes) << meshes.error().to_string();
    ASSERT_TRUE(armor) << armor.error().to_string();
    // Only text marked BUG: fails the ship here; other warnings pass.
    EXPECT_EQ(warnings.find("BUG:"), std::string::npos) << warnings;

    std::set<MeshCategory> categories;
    for (const auto& mesh : *meshes) {
      expect_whole(mesh, mesh.name);
      EXPECT_EQ(mesh.uvs.size(), mesh.positions.size()) << mesh.name;
      categories.insert(mesh.category);
      // Only hull parts sit without a placement; the others name the part they belong to.
      EXPECT_EQ(mesh.mount.has_value(), mesh.category != MeshCategory::Hull) << mesh.name;
      EXPECT_EQ(mesh.name.ends_with("]"), mesh.category != MeshCategory::Hull) << mesh.name;
    }
    // The hull's material has a texture: its meshes take their colours from it.
    EXPECT_TRUE(std::ranges::any_of(*meshes, [](const auto& m) {
      // One coloured hull mesh is enough. The empty test matters since expect_whole does not stop
      // the run: a mesh with neither positions nor colours would otherwise match as 0 == 0.
      return m.category == MeshCategory::Hull && !m.colors.empty() && m.colors.size() == m.positions.size();
    }));
    const auto albedos = model_export::collect_material_albedos(*model, *meshes);
    EXPECT_FALSE(albedos.empty());
    for (const auto& [path, png] : albedos) {
      const auto image = model_export::decode_png(png);
      EXPECT_TRUE(image && image->width > 0) << path;
    }
    EXPECT_TRUE(categories.contains(MeshCategory::Hull));
    EXPECT_TRUE(categories.contains(MeshCategory::MainBattery));
    EXPECT_TRUE(categories.contains(MeshCategory::Misc));

    std::size_t turret_armor = 0;
    for (const auto& mesh : *armor) {
      expect_whole(mesh, mesh.name);
      // There is one plate entry for every three positions, so 12 positions go with 4 plates.
      EXPECT_EQ(mesh.plates.size() * 3, mesh.positions.size()) << mesh.name;
      turret_armor += mesh.mount.has_value();
      EXPECT_EQ(mesh.mount.has_value(), mesh.name.ends_with("]")) << mesh.name;
    }
    // Strictly less means at least one armor mesh has no mount; an empty list fails too, as 0 is
    // not below 0.
    EXPECT_LT(turret_armor, armor->size()) << "no hull armor";
  }
  // Catches a walk that yields too few ships, which the loop alone would pass without a word.
  EXPECT_EQ(ships, 36);
}

}  // namespace
