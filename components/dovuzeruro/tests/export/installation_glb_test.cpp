// Opt-in: ships of a real game installation (QH_TEST_GAME_DIR) exported as GLB and read back by
// tinygltf and the glTF validator, both independent of our writer. Pointed at build/debug/sample-data it
// runs on the sample installation.
#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/export/gltf_export.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "installation_assets.hpp"
#include "krev_core/temp_dir.hpp"

#include "qh_test_gltf/validator.hpp"

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace me = dovuzeruro::model_export;
namespace gp = dovuzeruro::game_params;

using InstallationGlb = export_test::InstallationAssets;

// The first suitable vehicle of each of three classes goes through load_ship_model and
// export_ship_glb_file once per kind of contents. The file is then read back, and its top-level
// node names show which mesh categories were written.
TEST_F(InstallationGlb, ExportsThreeShipsInEveryContents) {
  // Three ships with hull upgrades (so with turrets), of three different classes.
  std::vector<std::pair<std::string, const gp::Vehicle*>> ships;
  std::set<std::string> classes;
  for (const gp::SharedParam& param : assets->provider->params()) {
    const auto* vehicle = std::get_if<gp::Vehicle>(&param->data);
    // The tests run left to right, so a param that holds no Vehicle, or a vehicle with no config
    // data, is skipped before anything in it is read.
    if (!vehicle || !vehicle->model_path || !vehicle->config_data || vehicle->config_data->hull_upgrades.empty()) {
      continue;
    }
    const gp::Species* species = param->species ? param->species->known() : nullptr;
    // Vehicles without a known species share the empty name and so count together as one class.
    const std::string name = species ? std::string(gp::species_name(*species)) : "";
    // insert reports false for a class already seen, so the first vehicle of a class in provider
    // order is the one exported.
    if (!classes.insert(name).second) continue;
    ships.emplace_back(param->index, vehicle);
    if (ships.size() == 3) break;
  }
  ASSERT_EQ(ships.size(), 3u) << "the installation needs ships of three classes";

  const krev_core::TempDir folder("installation-glb");
  ASSERT_FALSE(folder.path().empty());
  const auto& dir = folder.path();
  const struct {
    me::ExportContents contents;
    const char* name;
  } kinds[] = {{me::ExportContents::Mesh, "mesh"},
               {me::ExportContents::Armor, "armor"},
               {me::ExportContents::MeshAndArmor, "both"}};
  for (const auto& [index, vehicle] : ships) {
    for (const auto& kind : kinds) {
      SCOPED_TRACE(index + " " + kind.name);
      me::ShipModelOptions options;
      options.contents = kind.contents;
      const auto model = me::load_ship_model(*assets, *vehicle, options);
      ASSERT_TRUE(model) << model.error().to_string();
      const auto file = dir / (index + "_" + kind.name + ".glb");
      const auto written = me::export_ship_glb_file(*model, file);
      ASSERT_TRUE(written) << written.error().to_string();
      // The exporter returns the number of bytes it wrote, which has to agree with the size on
      // disk.
      EXPECT_EQ(*written, std::filesystem::file_size(file));

      tinygltf::TinyGLTF loader;
      tinygltf::Model gltf;
      std::string error;
      std::string warning;
      ASSERT_TRUE(loader.LoadBinaryFromFile(&gltf, &error, &warning, file.string())) << error;
      EXPECT_FALSE(gltf.meshes.empty());
      ASSERT_EQ(gltf.scenes.size(), 1u);
      std::set<std::string> groups;
      // Scene nodes are signed indices. A negative one turns into a huge size_t, which at()
      // refuses with an exception.
      for (int node : gltf.scenes[0].nodes) groups.insert(gltf.nodes.at(static_cast<std::size_t>(node)).name);
      const auto name = [](me::MeshCategory category) { return std::string(me::mesh_category_name(category)); };
      // Armor must be missing for Mesh alone and Hull for Armor alone. MeshAndArmor makes both
      // conditions true, so both groups must be there.
      EXPECT_EQ(groups.contains(name(me::MeshCategory::Armor)), kind.contents != me::ExportContents::Mesh);
      EXPECT_EQ(groups.contains(name(me::MeshCategory::Hull)), kind.contents != me::ExportContents::Armor);
      QH_ASSERT_VALID_GLB(file);
    }
  }
}

}  // namespace
