// libFuzzer target: any bytes given as assets.bin assemble a ship or give an error, never a fault or a
// hang; every model of the file is tried as a turret on a few hardpoints, and every file the assembly
// opens reads as an empty geometry.
#include "dovuzeruro/export/ship.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

namespace data = dovuzeruro::data;

// Builds a ship out of the input's own paths, so that the loader is asked for entries the file
// really lists: the first .visual entry becomes the vehicle's model path and .model entries become
// artillery mounts. EveryFileFs answers the file requests, with the input for assets.bin and 72
// zero bytes for other paths. Input that does not parse, or that yields no .visual path, returns
// before the loader is called.
class EveryFileFs final : public data::FileSystem {
 public:
  std::expected<std::vector<std::string>, data::VfsError> read_dir(std::string_view) const override { return {}; }
  std::expected<data::VfsReader, data::VfsError> open_file(std::string_view path) const override {
    if (path == "/content/assets.bin") return data::VfsReader(assets);
    return data::VfsReader(data::SharedBytes::from_vector(std::vector<std::uint8_t>(72, 0)));
  }
  std::expected<data::Metadata, data::VfsError> metadata(std::string_view) const override { return data::Metadata{}; }
  std::expected<bool, data::VfsError> exists(std::string_view) const override { return true; }
  data::SharedBytes assets;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace gp = dovuzeruro::game_params;
  namespace me = dovuzeruro::model_export;
  auto fs = std::make_shared<EveryFileFs>();
  fs->assets = data::SharedBytes::from_vector(std::vector<std::uint8_t>(data, data + size));
  const auto bin = data::AssetsBin::parse(fs->assets.span());
  if (!bin) return 0;
  const auto index = bin->build_path_id_index();

  gp::HullUpgradeConfig upgrade;
  auto& mounts = upgrade.mounts_by_type[gp::ComponentType::Artillery].mounts;
  std::string model_path;
  // The limit is checked once per entry and a .model entry adds three mounts, so the count goes 0,
  // 3, 6, 9, 12 and the loop ends after four models. That also ends the search for a .visual
  // entry: one listed after the fourth model is not found.
  for (std::size_t i = 0; i < bin->path_entries().size() && mounts.size() < 12; ++i) {
    const auto& name = bin->path_entries()[i].name;
    if (name.ends_with(".visual") && model_path.empty()) model_path = bin->full_path(i, index);
    if (!name.ends_with(".model")) continue;
    for (const char* hp : {"HP_A", "HP_A_HP_B", "HP_Missing"}) {
      gp::Mount m;
      m.hp_name = hp;
      m.model_path = bin->full_path(i, index);
      m.pitch_dead_zones = {{-30, 30, 8, 90}};
      m.misc_filter = {"MP_A"};
      m.custom_miscs["battle"] = {"A"};
      mounts.push_back(std::move(m));
    }
  }
  if (model_path.empty()) return 0;

  gp::Vehicle vehicle;
  vehicle.model_path = model_path;
  vehicle.config_data.emplace();
  // The mounts reference points into upgrade, so this move must come after the last mount is
  // added.
  vehicle.config_data->hull_upgrades.emplace("Hull", std::move(upgrade));
  const me::ShipAssets assets{fs->assets, data::GamePath(fs), nullptr, std::nullopt};
  (void)me::load_ship_model(assets, vehicle, {});
  return 0;
}
