// Texture decoding: BC1 to BC5 against libsquish on the same blocks, uncompressed RGBA8 against a
// memcpy of the output, the box filter against one read of its source, PNG encoding against zlib's
// compress2 (level 6) of the same rows and against libpng at its default settings, and the tiled-land
// bake at 2048 × 2048 (its reference, one bilinear sampling pass of that size, is BM_BilinearPass of
// export_camo_bench.cpp in this executable). Ours and each reference take turns.
#include "dovuzeruro/export/material_texture.hpp"
#include "dovuzeruro/export/texture.hpp"

#include "../components/dovuzeruro/tests/export/libpng_encode.hpp"

#include <benchmark/benchmark.h>
#include <squish.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

using namespace dovuzeruro::model_export;
using Bytes = std::vector<std::uint8_t>;

constexpr int kSize = 1024;

// A texture-like image: smooth gradients with some noise.
const Bytes& source_rgba() {
  static const Bytes image = [] {
    Bytes rgba(std::size_t{kSize} * kSize * 4);
    std::mt19937 random(5);
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        std::uint8_t* p = &rgba[(std::size_t(y) * kSize + x) * 4];
        p[0] = static_cast<std::uint8_t>(x / 4 + random() % 8);
        p[1] = static_cast<std::uint8_t>(y / 4 + random() % 8);
        p[2] = static_cast<std::uint8_t>((x + y) / 8 + random() % 8);
        p[3] = static_cast<std::uint8_t>(255 - (x ^ y) % 64);
      }
    }
    return rgba;
  }();
  return image;
}

// A DDS header written field by field for a legacy FourCC (or 0 for 32-bit RGBA masks).
Bytes dds_header(std::uint32_t fourcc) {
  Bytes h(128, 0);
  const auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(&h[at], &v, 4); };
  put(0, 0x20534444);
  put(4, 124);
  put(8, 0x1007);
  put(12, kSize);
  put(16, kSize);
  put(76, 32);
  if (fourcc != 0) {
    put(80, 0x4);
    put(84, fourcc);
  } else {
    put(80, 0x41);
    put(88, 32);
    put(92, 0xFF);
    put(96, 0xFF00);
    put(100, 0xFF0000);
    put(104, 0xFF000000);
  }
  put(108, 0x1000);
  return h;
}

constexpr std::uint32_t code(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
         std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

struct BlockFormat {
  std::uint32_t fourcc;
  int squish_flags;
};
// BC4 and BC5 have no decoder in libsquish 1.15: their blocks are BC3's alpha halves (one, or the same
// one twice), and their reference is libsquish's BC3 decode of as many pixels.
constexpr BlockFormat kFormats[] = {{code("DXT1"), squish::kDxt1},
                                    {code("DXT3"), squish::kDxt3},
                                    {code("DXT5"), squish::kDxt5},
                                    {code("ATI1"), squish::kDxt5},
                                    {code("ATI2"), squish::kDxt5}};

const Bytes& blocks_of(int format) {
  static std::map<int, Bytes> cache;
  auto& blocks = cache[format];
  if (blocks.empty()) {
    if (format >= 3) {
      const Bytes& bc3 = blocks_of(2);
      for (std::size_t i = 0; i < bc3.size(); i += 16) {
        for (int copies = format == 3 ? 1 : 2; copies > 0; --copies) blocks.insert(blocks.end(), &bc3[i], &bc3[i + 8]);
      }
      return blocks;
    }
    const int flags = kFormats[format].squish_flags;
    blocks.resize(static_cast<std::size_t>(squish::GetStorageRequirements(kSize, kSize, flags)));
    squish::CompressImage(source_rgba().data(), kSize, kSize, blocks.data(), flags | squish::kColourRangeFit);
  }
  return blocks;
}

void BM_DecodeBlocks(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  Bytes file = dds_header(kFormats[format].fourcc);
  const Bytes& blocks = blocks_of(format);
  file.insert(file.end(), blocks.begin(), blocks.end());
  for (auto _ : state) {
    auto image = decode_dds_to_rgba(file, TextureRequest::highest());
    benchmark::DoNotOptimize(image->rgba.data());
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_DecodeBlocks)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_SquishDecodeBlocks(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const Bytes& blocks = blocks_of(std::min(format, 2));
  const int flags = kFormats[format].squish_flags;
  Bytes out(std::size_t{kSize} * kSize * 4);
  for (auto _ : state) {
    squish::DecompressImage(out.data(), kSize, kSize, blocks.data(), flags);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_SquishDecodeBlocks)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_DecodeRgba8(benchmark::State& state) {
  Bytes file = dds_header(0);
  file.insert(file.end(), source_rgba().begin(), source_rgba().end());
  for (auto _ : state) {
    auto image = decode_dds_to_rgba(file, TextureRequest::highest());
    benchmark::DoNotOptimize(image->rgba.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source_rgba().size()));
}
BENCHMARK(BM_DecodeRgba8)->Unit(benchmark::kMicrosecond);

void BM_MemcpyRgba8(benchmark::State& state) {
  Bytes out(source_rgba().size());
  for (auto _ : state) {
    std::memcpy(out.data(), source_rgba().data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source_rgba().size()));
}
BENCHMARK(BM_MemcpyRgba8)->Unit(benchmark::kMicrosecond);

const RgbaImage& large_image() {
  static const RgbaImage image = [] {
    RgbaImage i{2 * kSize, 2 * kSize, {}};
    i.rgba.resize(std::size_t{i.width} * i.height * 4);
    for (std::size_t y = 0; y < i.height; ++y) {
      std::memcpy(&i.rgba[y * i.width * 4], &source_rgba()[(y % kSize) * kSize * 4], std::size_t{kSize} * 4);
      std::memcpy(&i.rgba[y * i.width * 4 + kSize * 4], &source_rgba()[(y % kSize) * kSize * 4],
                  std::size_t{kSize} * 4);
    }
    return i;
  }();
  return image;
}

// 2048 × 2048 to fit range(0).
void BM_DownscaleToFit(benchmark::State& state) {
  const auto max = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    auto out = downscale_to_fit(large_image(), max);
    benchmark::DoNotOptimize(out.rgba.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(large_image().rgba.size()));
}
BENCHMARK(BM_DownscaleToFit)->Arg(1024)->Arg(700)->Unit(benchmark::kMillisecond);

// One read of the source: the sum of its bytes.
void BM_ReadSource(benchmark::State& state) {
  const auto& rgba = large_image().rgba;
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::uint8_t b : rgba) sum += b;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rgba.size()));
}
BENCHMARK(BM_ReadSource)->Unit(benchmark::kMillisecond);

// What encode_png is given: a decoded game texture (BC1 blocks, each 4 × 4 pixels drawn from four colours
// on a line) or a baked camouflage (the same picture without the blocks). The picture has flat
// camouflage patches with hard edges, smooth shading, dark panel lines and noise of one step.
const RgbaImage& png_image(bool decoded_texture) {
  static const std::array<RgbaImage, 2> images = [] {
    RgbaImage baked{kSize, kSize, Bytes(std::size_t{kSize} * kSize * 4)};
    std::mt19937 random(11);
    struct Patch {
      float cx, cy, rx, ry;
      std::array<float, 3> colour;
    };
    std::vector<Patch> patches;
    for (int i = 0; i < 40; ++i) {
      const auto at = [&] { return static_cast<float>(random() % kSize); };
      const auto radius = [&] { return static_cast<float>(20 + random() % (kSize / 6)); };
      const auto shade = [&] { return static_cast<float>(60 + random() % 120); };
      const float cx = at(), cy = at(), rx = radius(), ry = radius();
      const float r = shade(), g = shade(), b = shade();
      patches.push_back({cx, cy, rx, ry, {r, g, b}});
    }
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        std::array<float, 3> colour = {110.0f, 118.0f, 124.0f};
        for (const auto& p : patches) {
          const float dx = (static_cast<float>(x) - p.cx) / p.rx, dy = (static_cast<float>(y) - p.cy) / p.ry;
          if (dx * dx + dy * dy < 1.0f) colour = p.colour;
        }
        const float light =
            0.85f + 0.15f * std::sin(static_cast<float>(x) * 0.006f) * std::cos(static_cast<float>(y) * 0.004f);
        const float line = x % 128 < 2 || y % 96 < 2 ? 0.6f : 1.0f;
        std::uint8_t* out = &baked.rgba[(std::size_t(y) * kSize + x) * 4];
        for (int c = 0; c < 3; ++c) {
          const float v = colour[c] * light * line + static_cast<float>(random() % 3) - 1.0f;
          out[c] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
        }
        out[3] = 255;
      }
    }
    RgbaImage texture = baked;
    Bytes blocks(static_cast<std::size_t>(squish::GetStorageRequirements(kSize, kSize, squish::kDxt1)));
    squish::CompressImage(baked.rgba.data(), kSize, kSize, blocks.data(), squish::kDxt1 | squish::kColourRangeFit);
    squish::DecompressImage(texture.rgba.data(), kSize, kSize, blocks.data(), squish::kDxt1);
    return std::array<RgbaImage, 2>{std::move(baked), std::move(texture)};
  }();
  return images[decoded_texture ? 1 : 0];
}

// range(0): 1 a decoded texture, 0 a baked camouflage.
void BM_EncodePng(benchmark::State& state) {
  const RgbaImage& image = png_image(state.range(0) != 0);
  std::size_t size = 0;
  for (auto _ : state) {
    auto png = encode_png(image);
    size = png->size();
    benchmark::DoNotOptimize(png->data());
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.rgba.size()));
}
BENCHMARK(BM_EncodePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// libpng at its default settings on the same pictures.
void BM_EncodePngLibpng(benchmark::State& state) {
  const RgbaImage& image = png_image(state.range(0) != 0);
  std::size_t size = 0;
  for (auto _ : state) {
    const auto png = export_test::libpng_encode(image);
    size = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.rgba.size()));
}
BENCHMARK(BM_EncodePngLibpng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same rows as a PNG holds them (a filter byte of 0 before each), compressed at level 6.
void BM_Compress2Rows(benchmark::State& state) {
  const RgbaImage& image = png_image(state.range(0) != 0);
  Bytes rows;
  for (int y = 0; y < kSize; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), &image.rgba[std::size_t(y) * kSize * 4], &image.rgba[std::size_t(y + 1) * kSize * 4]);
  }
  Bytes out(compressBound(static_cast<uLong>(rows.size())));
  uLongf length = 0;
  for (auto _ : state) {
    length = static_cast<uLongf>(out.size());
    compress2(out.data(), &length, rows.data(), static_cast<uLong>(rows.size()), 6);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(length);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.rgba.size()));
}
BENCHMARK(BM_Compress2Rows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The bake of a 2048 × 2048 blend map over four 512 × 512 tiles repeated 16 times, on range(0) threads.
void BM_BakeTiledLand(benchmark::State& state) {
  static const RgbaImage tiles = [] {
    RgbaImage t{512, 512 * 4, {}};
    for (int l = 0; l < 4; ++l) {
      for (int y = 0; y < 512; ++y) {
        t.rgba.insert(t.rgba.end(), &source_rgba()[std::size_t(y) * kSize * 4],
                      &source_rgba()[std::size_t(y) * kSize * 4 + 512 * 4]);
      }
    }
    return t;
  }();
  const RgbaImage& blend = large_image();
  TiledLandBake bake;
  bake.tiles = &tiles;
  bake.tile_height = 512;
  bake.layer_count = 4;
  bake.layers = {0, 1, 2, 3};
  bake.blend_map = &blend;
  bake.sheen = 0.25f;
  bake.sheen_tint = std::array<float, 3>{0.5f, 0.5f, 0.5f};
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    auto out = bake_tiled_land(bake, threads);
    benchmark::DoNotOptimize(out.rgba.data());
  }
  state.SetItemsProcessed(state.iterations() * blend.width * blend.height);
}
BENCHMARK(BM_BakeTiledLand)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Ours and the references take turns, five times each, so a change in the machine's load falls on both;
  // flags given on the command line come later and win.
  std::vector<char*> args = {argv[0]};
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string repetitions = "--benchmark_repetitions=5";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  args.push_back(interleave.data());
  args.push_back(repetitions.data());
  args.push_back(aggregates.data());
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
