// The renderer's assets: a cold build's icon decoding against the comparison that keeps equal sets once,
// the gold outlines of a build's ship icons, readable text colours per label, and the GUI atlas with the
// game's CJK fonts in the GameFont family.
#include "dovuzeruro/data/game_vfs.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/gui_setup/atlas.hpp"
#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/app/ui_text/contrast.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"
#include "quillhaven/replay/assets/game_fonts.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

using namespace quillhaven;
using namespace quillhaven::app::textures;
using namespace quillhaven::app::ui_text;
using namespace quillhaven::replay::assets;

const BuildVfs& sample_vfs() {
  static const BuildVfs vfs = [] {
    const auto& dir = qh_test_paths::sample_dir();
    auto builds = dovuzeruro::data::find_game_builds(dir);
    if (!builds || builds->empty()) throw std::runtime_error("no sample data; build the sample_data target first");
    return dovuzeruro::data::build_game_vfs(dir, builds->back(), false).value();
  }();
  return vfs;
}

constexpr IconKind kBorrowedKinds[] = {
    IconKind::Ship,      IconKind::Plane,      IconKind::Building, IconKind::Consumable,    IconKind::Ribbon,
    IconKind::Subribbon, IconKind::DeathCause, IconKind::Powerup,  IconKind::Modernization, IconKind::SignalFlag};

// Decoding every borrowed icon set of the sample build, as a cold build does.
void BM_ColdBuildIconDecode(benchmark::State& state) {
  const AssetLoaders loaders = minimap_asset_loaders(nullptr);
  std::size_t icons = 0;
  for (auto _ : state) {
    icons = 0;
    for (const IconKind kind : kBorrowedKinds) icons += loaders.icons(kind, sample_vfs()).size();
  }
  state.counters["icons"] = static_cast<double>(icons);
}
BENCHMARK(BM_ColdBuildIconDecode)->Unit(benchmark::kMillisecond);

// The deduplication of the same sets, in its dearest case: an equal set is stored, so after the
// fingerprints every byte is compared.
void BM_ColdBuildIconDedup(benchmark::State& state) {
  const AssetLoaders loaders = minimap_asset_loaders(nullptr);
  std::vector<IconSet> loaded;
  std::vector<IconSet> stored;
  for (const IconKind kind : kBorrowedKinds) {
    loaded.push_back(loaders.icons(kind, sample_vfs()));
    stored.push_back(loaded.back());
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < loaded.size(); ++i) {
      const bool same =
          icon_set_fingerprint(loaded[i]) == icon_set_fingerprint(stored[i]) && same_icon_sets(loaded[i], stored[i]);
      benchmark::DoNotOptimize(same);
    }
  }
}
BENCHMARK(BM_ColdBuildIconDedup)->Unit(benchmark::kMillisecond);

// The outlines of every ship icon of the sample build.
void BM_ShipOutlinesOfABuild(benchmark::State& state) {
  const IconSet ships = minimap_asset_loaders(nullptr).icons(IconKind::Ship, sample_vfs());
  for (auto _ : state) {
    for (const auto& [name, icon] : ships) benchmark::DoNotOptimize(ship_outline(icon));
  }
  state.counters["icons"] = static_cast<double>(ships.size());
}
BENCHMARK(BM_ShipOutlinesOfABuild)->Unit(benchmark::kMicrosecond);

// A mid grey on a mid grey: both searches run almost to white and to black.
void BM_EnsureContrastWorstCase(benchmark::State& state) {
  PackedColor colour = 0xFF787878U;
  for (auto _ : state) {
    benchmark::DoNotOptimize(colour);
    benchmark::DoNotOptimize(ensure_contrast(colour, 0xFF767676U));
  }
}
BENCHMARK(BM_EnsureContrastWorstCase)->Unit(benchmark::kNanosecond);

void BM_EnsureContrastCompliant(benchmark::State& state) {
  PackedColor colour = 0xFF000000U;
  for (auto _ : state) {
    benchmark::DoNotOptimize(colour);
    benchmark::DoNotOptimize(ensure_contrast(colour, 0xFFFFFFFFU));
  }
}
BENCHMARK(BM_EnsureContrastCompliant)->Unit(benchmark::kNanosecond);

krev_minimap_renderer::FontBytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

// The interface's fonts with the game's primary font and a CJK font in the GameFont family; the atlas keeps
// to the glyphs of the catalogues. Memory is the atlas picture in RGBA.
void BM_GameFontAtlasWithCjk(benchmark::State& state) {
  ImGuiContext* context = ImGui::CreateContext();
  GameFonts fonts;
  fonts.primary_data = file_bytes(app::gui_setup::kDefaultFontFile);
  fonts.fallback_data = {file_bytes("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")};
  app::gui_setup::GuiContext gui;
  gui.fonts.definitions = app::gui_setup::default_font_definitions();
  app::gui_setup::add_icon_font(gui.fonts.definitions);
  app::gui_setup::add_system_fonts(gui.fonts.definitions, app::gui_setup::system_fallback_fonts());
  double bytes = 0;
  for (auto _ : state) {
    ImFontAtlas atlas;
    if (!apply_game_fonts(gui, atlas, fonts)) state.SkipWithError("the glyphs did not fit");
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    bytes = static_cast<double>(width) * height * 4;
  }
  state.counters["atlas_MiB"] = bytes / (1024.0 * 1024.0);
  ImGui::DestroyContext(context);
}
BENCHMARK(BM_GameFontAtlasWithCjk)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
