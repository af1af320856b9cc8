// Camouflage kernels at 2048 x 2048: the tiled bake and the blend, each against one bilinear sampling pass
// over the same size (the target: within 3 times that pass), on one thread and on four; and the compositing
// of one scheme, which decodes its PNG before the bake.
#include <benchmark/benchmark.h>

#include <map>
#include <random>

#include "dovuzeruro/export/camo_composite.hpp"

namespace {

using namespace dovuzeruro::model_export;

constexpr std::uint32_t kSize = 2048;

const RgbaImage& noise(unsigned seed) {
  static std::map<unsigned, RgbaImage> images;
  RgbaImage& image = images[seed];
  if (image.width == 0) {
    std::mt19937 rng(seed);
    image = {kSize, kSize, std::vector<std::uint8_t>(std::size_t{kSize} * kSize * 4)};
    for (auto& b : image.rgba) b = static_cast<std::uint8_t>(rng());
  }
  return image;
}

// The baseline: every output pixel sampled once through the public sampler and stored as bytes.
void BM_BilinearPass(benchmark::State& state) {
  const RgbaImage& image = noise(1);
  std::vector<std::uint8_t> out(std::size_t{kSize} * kSize * 4);
  for (auto _ : state) {
    std::uint8_t* px = out.data();
    for (std::uint32_t y = 0; y < kSize; ++y) {
      const float v = (static_cast<float>(y) + 0.5F) / kSize;
      for (std::uint32_t x = 0; x < kSize; ++x, px += 4) {
        const float u = (static_cast<float>(x) + 0.5F) / kSize;
        const auto s = sample_bilinear(image, u * 4.0F, v * 4.0F);
        for (int c = 0; c < 4; ++c) px[c] = static_cast<std::uint8_t>(s[c]);
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BilinearPass)->Unit(benchmark::kMillisecond);

void BM_BakeTiled(benchmark::State& state) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(bake_tiled_camo(noise(2), CamoUvTransform{4, 4, 0.1F, 0.2F}, noise(1), threads));
  }
}
BENCHMARK(BM_BakeTiled)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Blend(benchmark::State& state) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(blend_camo_over_base(noise(2), CamoUvTransform{4, 4, 0.1F, 0.2F}, noise(1), threads));
  }
}
BENCHMARK(BM_Blend)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// A camouflage pattern as the game's look: blocks of 16 x 16 texels in a few colours.
const RgbaImage& blocks() {
  static const RgbaImage image = [] {
    std::mt19937 rng(3);
    RgbaImage out{kSize, kSize, std::vector<std::uint8_t>(std::size_t{kSize} * kSize * 4)};
    for (std::uint32_t by = 0; by < kSize; by += 16) {
      for (std::uint32_t bx = 0; bx < kSize; bx += 16) {
        const std::uint8_t shade = static_cast<std::uint8_t>(rng() % 4 * 60);
        for (std::uint32_t y = by; y < by + 16; ++y) {
          for (std::uint32_t x = bx; x < bx + 16; ++x) {
            std::uint8_t* px = out.rgba.data() + (std::size_t{y} * kSize + x) * 4;
            px[0] = shade;
            px[1] = static_cast<std::uint8_t>(shade / 2 + 40);
            px[2] = 30;
            px[3] = 255;
          }
        }
      }
    }
    return out;
  }();
  return image;
}

// composite_camo with one material whose opaque pattern is baked over its albedo, PNG decode included.
void BM_CompositeCamo(benchmark::State& state) {
  const auto png = encode_png(blocks());
  if (!png) {
    state.SkipWithError("encode_png failed");
    return;
  }
  const CamoTextureSet camo = {{"Hull", *png}};
  const CamoUvMap uv = {{"Hull", CamoUvTransform{4, 4, 0.1F, 0.2F}}};
  const RgbaImageMap bases = {{"Hull", noise(1)}};
  for (auto _ : state) benchmark::DoNotOptimize(composite_camo(camo, uv, true, bases));
}
BENCHMARK(BM_CompositeCamo)->Unit(benchmark::kMillisecond);

}  // namespace
