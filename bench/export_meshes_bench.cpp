// The armor viewer's mesh build on a large synthetic ship: what share the path index takes, and how
// fast vertex attributes decode against a plain copy of the same bytes.

#include "dovuzeruro/export/hull_meshes.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dovuzeruro;

constexpr std::uint16_t kStride = 32;

// Vertices as a hull has them: positions within a few hundred metres, unit normals, texture
// coordinates inside a few tiles.
std::vector<std::uint8_t> vertex_bytes(std::size_t count) {
  std::vector<std::uint8_t> b(count * kStride);
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1664525U + 1013904223U; };
  for (std::size_t i = 0; i < count; ++i) {
    auto* v = b.data() + i * kStride;
    for (int k = 0; k < 3; ++k) {
      const float f = static_cast<float>(next() >> 8) / 65536.0F - 128.0F;
      std::memcpy(v + 4 * k, &f, 4);
    }
    for (int k = 0; k < 4; ++k) v[12 + k] = static_cast<std::uint8_t>(next() >> 24);
    for (int k = 0; k < 2; ++k) {
      // A half in [0.25, 2): exponent 13 to 15 with any mantissa.
      const auto half = static_cast<std::uint16_t>((13 + next() % 3) << 10 | (next() >> 20 & 0x3FF));
      std::memcpy(v + 16 + 2 * k, &half, 2);
    }
    for (int k = 20; k < kStride; ++k) v[k] = static_cast<std::uint8_t>(next() >> 24);
  }
  return b;
}

constexpr std::size_t kVertices = 1 << 18;

void BM_DecodeMeshAttributes(benchmark::State& state) {
  const auto bytes = vertex_bytes(kVertices);
  const auto format = models::parse_vertex_format("set/xyznuvtbi");
  for (auto _ : state) benchmark::DoNotOptimize(model_export::decode_mesh_attributes(bytes, kStride, format));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeMeshAttributes);

// The baseline: a copy of the same vertex bytes into a fresh buffer.
void BM_MemcpyVertices(benchmark::State& state) {
  const auto bytes = vertex_bytes(kVertices);
  for (auto _ : state) {
    std::vector<std::uint8_t> copy(bytes.size());
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MemcpyVertices);

}  // namespace
