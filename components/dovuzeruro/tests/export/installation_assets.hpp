#pragma once
// The ship assets the export tests load whole: the sample installation's, and for the opt-in tests those of a
// real game installation.

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace export_test {

// The sample installation's first build; throws when it does not load.
inline std::shared_ptr<const dovuzeruro::model_export::ShipAssets> sample_ship_assets() {
  const auto dir = qh_test_paths::sample_dir();
  const auto root =
      dovuzeruro::data::build_game_vfs(dir, dovuzeruro::data::find_game_builds(dir).value().at(0), false).value();
  const std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> provider =
      dovuzeruro::game_params::GameMetadataProvider::from_vfs(root).value();
  auto assets = dovuzeruro::model_export::load_assets_bin(root, provider);
  if (!assets) throw std::runtime_error(assets.error().to_string());
  return *std::move(assets);
}

// The ship params of the assets' build, each with its vehicle data.
inline std::vector<std::pair<dovuzeruro::game_params::SharedParam, const dovuzeruro::game_params::Vehicle*>> ships_of(
    const dovuzeruro::model_export::ShipAssets& assets) {
  std::vector<std::pair<dovuzeruro::game_params::SharedParam, const dovuzeruro::game_params::Vehicle*>> ships;
  for (const auto& param : assets.provider->params()) {
    if (const auto* vehicle = std::get_if<dovuzeruro::game_params::Vehicle>(&param->data))
      ships.emplace_back(param, vehicle);
  }
  return ships;
}

// The last build of the installation that QH_TEST_GAME_DIR names, read once per test; the test is skipped when
// the variable is not set.
class InstallationAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* game = std::getenv("QH_TEST_GAME_DIR");
    if (game == nullptr || *game == '\0') GTEST_SKIP() << "set QH_TEST_GAME_DIR to a game installation";
    const auto builds = dovuzeruro::data::find_game_builds(game);
    ASSERT_TRUE(builds && !builds->empty()) << (builds ? "no builds" : builds.error().to_string());
    const auto vfs = dovuzeruro::data::build_game_vfs(game, builds->back(), false);
    ASSERT_TRUE(vfs) << vfs.error().to_string();
    auto provider = dovuzeruro::game_params::GameMetadataProvider::from_vfs(*vfs);
    ASSERT_TRUE(provider) << provider.error().to_string();
    auto loaded = dovuzeruro::model_export::load_assets_bin(*vfs, *provider);
    ASSERT_TRUE(loaded) << loaded.error().to_string();
    assets = std::move(*loaded);
  }

  std::shared_ptr<const dovuzeruro::model_export::ShipAssets> assets;
};

}  // namespace export_test
