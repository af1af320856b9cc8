// The asset bundle for web peers runs on the GUI thread with the build's read lock held: its own work
// (copying the sets into the message) should add little to the compression that the encoding does.
#include "quillhaven/collab/asset_bundle/asset_bundle.hpp"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <random>

namespace {

using namespace quillhaven::collab::asset_bundle;

// Icons and fonts of about the size a build has, with bytes that compress about as well as pictures do.
struct Assets {
  std::vector<std::shared_ptr<const IconSet>> sets;
  GameFontBytes fonts;
};

Assets make_assets() {
  std::mt19937 random(11);
  const auto bytes = [&](std::size_t size) {
    // Short runs of one value, as flat areas of a picture or tables of a font give.
    std::vector<std::uint8_t> out;
    out.reserve(size);
    while (out.size() < size) {
      const auto value = static_cast<std::uint8_t>(random());
      out.insert(out.end(), std::min<std::size_t>(1 + random() % 8, size - out.size()), value);
    }
    return out;
  };
  struct Group {
    int count;
    std::uint32_t side;
  };
  Assets assets;
  for (const Group g :
       {Group{200, 24}, Group{100, 32}, Group{150, 64}, Group{80, 64}, Group{50, 64}, Group{30, 64}, Group{20, 64}}) {
    IconSet set;
    for (int i = 0; i < g.count; ++i) set["icon_" + std::to_string(i)] = {g.side, g.side, bytes(g.side * g.side * 4)};
    assets.sets.push_back(std::make_shared<const IconSet>(std::move(set)));
  }
  assets.fonts.primary = std::make_shared<const std::vector<std::uint8_t>>(bytes(400'000));
  for (int i = 0; i < 3; ++i)
    assets.fonts.fallbacks.push_back(std::make_shared<const std::vector<std::uint8_t>>(bytes(2'000'000)));
  return assets;
}

class CachedAssets final : public RendererAssetCache {
 public:
  explicit CachedAssets(Assets assets) : assets_(std::move(assets)) {}
  std::shared_ptr<const IconSet> ship_icons(const BuildAssetsKey&) override { return assets_.sets[0]; }
  std::shared_ptr<const IconSet> plane_icons(const BuildAssetsKey&) override { return assets_.sets[1]; }
  std::shared_ptr<const IconSet> consumable_icons(const BuildAssetsKey&) override { return assets_.sets[2]; }
  std::shared_ptr<const IconSet> ribbon_icons(const BuildAssetsKey&) override { return assets_.sets[3]; }
  std::shared_ptr<const IconSet> subribbon_icons(const BuildAssetsKey&) override { return assets_.sets[4]; }
  std::shared_ptr<const IconSet> death_cause_icons(const BuildAssetsKey&) override { return assets_.sets[5]; }
  std::shared_ptr<const IconSet> powerup_icons(const BuildAssetsKey&) override { return assets_.sets[6]; }
  GameFontBytes game_fonts(const BuildAssetsKey&) override { return assets_.fonts; }

 private:
  Assets assets_;
};

// The bytes every field carries, one after the other.
std::vector<std::uint8_t> flatten(const Assets& assets) {
  std::vector<std::uint8_t> out;
  for (const auto& set : assets.sets) {
    for (const auto& [name, image] : *set) out.insert(out.end(), image.data.begin(), image.data.end());
  }
  out.insert(out.end(), assets.fonts.primary->begin(), assets.fonts.primary->end());
  for (const auto& font : assets.fonts.fallbacks) out.insert(out.end(), font->begin(), font->end());
  return out;
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& raw) {
  uLongf size = compressBound(raw.size());
  std::vector<std::uint8_t> out(size);
  compress2(out.data(), &size, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

// The encoding's own cost: zlib over the same bytes, without the bundle around it.
void BM_Compress2Alone(benchmark::State& state) {
  const std::vector<std::uint8_t> raw = flatten(make_assets());
  for (auto _ : state) benchmark::DoNotOptimize(compress(raw));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw.size()));
}
BENCHMARK(BM_Compress2Alone)->Unit(benchmark::kMillisecond);

// The whole bundle with the cache warm and an encoder that lays the fields out and compresses them.
void BM_ShareAssetBundle(benchmark::State& state) {
  const Assets assets = make_assets();
  const std::size_t raw_size = flatten(assets).size();
  AssetBundlePorts ports;
  ports.read_current_build = [] { return std::optional<CurrentBuildRead>(CurrentBuildRead{}); };
  ports.renderer_assets = std::make_shared<SharedAssetCache>();
  ports.renderer_assets->cache = std::make_shared<CachedAssets>(assets);
  ports.encode_message = [](const AssetBundleMessage& m) -> std::expected<std::vector<std::uint8_t>, std::string> {
    std::vector<std::uint8_t> raw;
    for (const auto* set : {&m.ship_icons, &m.plane_icons, &m.consumable_icons, &m.ribbon_icons, &m.subribbon_icons,
                            &m.death_cause_icons, &m.powerup_icons}) {
      for (const BundleIcon& icon : *set) raw.insert(raw.end(), icon.rgba.begin(), icon.rgba.end());
    }
    raw.insert(raw.end(), m.font.begin(), m.font.end());
    for (const auto* font : {&m.fallback_font_1, &m.fallback_font_2, &m.fallback_font_3}) {
      if (*font) raw.insert(raw.end(), (*font)->begin(), (*font)->end());
    }
    return compress(raw);
  };
  for (auto _ : state) benchmark::DoNotOptimize(share_asset_bundle(ports));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw_size));
}
BENCHMARK(BM_ShareAssetBundle)->Unit(benchmark::kMillisecond);

}  // namespace
