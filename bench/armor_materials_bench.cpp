// Armor: parsing a geometry file of 1,000,000 armor triangles, classifying a material name, and
// grouping one armor model by zone with its thickness colours.
#include "dovuzeruro/game_params/ttx/armor_materials.hpp"
#include "dovuzeruro/models/geometry.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace dovuzeruro;
using Bytes = std::vector<std::uint8_t>;

// Builds a geometry file in memory once and shares it between the parse benchmark and the grouping
// benchmark, which parses it a single time before its loop. The name classification runs on its
// own without the file. The triangle count must stay a multiple of the node size, as 1,000,000 /
// 64 gives exactly 15625 nodes; a remainder would make the reported item rate too high.
constexpr std::size_t kTriangles = 1'000'000;
constexpr std::size_t kNodeTriangles = 64;  // triangles per BVH node

// Writes the low bytes of the value, least significant first, into a buffer that must already be
// large enough: 72 in width 8 becomes 72 followed by seven zeros.
void put(Bytes& b, std::size_t at, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One armor model whose nodes cycle through the material ids of the table.
const Bytes& armor_file() {
  static const Bytes file = [] {
    const std::size_t nodes = kTriangles / kNodeTriangles;
    // Each node takes a 32-byte record plus 192 vertices of 16 bytes, 3104 bytes, so the range is
    // 48,500,032 bytes and still fits its 4-byte field.
    const std::size_t range = 32 + nodes * (32 + 3 * kNodeTriangles * 16);
    Bytes b(72 + 32 + range, 0);
    put(b, 20, 1, 4);   // one armor model
    put(b, 64, 72, 8);  // its table
    put(b, 72, 32, 8);
    put(b, 72 + 24, range, 4);
    std::size_t at = 72 + 32 + 32;
    for (std::size_t n = 0; n < nodes; ++n) {
      // 7 and 255 share no factor, so the ids run through all of 0 to 254 before repeating; node
      // 37 gets 259 % 255 = 4.
      b[at] = static_cast<std::uint8_t>((n * 7) % 255);
      b[at + 2] = static_cast<std::uint8_t>(n % 3);
      put(b, at + 28, 3 * kNodeTriangles, 4);
      at += 32;
      // The offset moves on with each vertex, so it stands at the next node's record when the loop
      // ends.
      for (std::size_t v = 0; v < 3 * kNodeTriangles; ++v, at += 16) {
        const float xyz[3] = {static_cast<float>(v), static_cast<float>(n), 1.5F};
        std::memcpy(&b[at], xyz, 12);
        b[at + 12] = 10, b[at + 13] = 128, b[at + 14] = 250;
      }
    }
    return b;
  }();
  return file;
}

void BM_ParseArmor(benchmark::State& state) {
  const auto& file = armor_file();
  for (auto _ : state) {
    auto g = models::Geometry::parse(models::ByteView(file.data(), file.size()));
    benchmark::DoNotOptimize(g->armors[0].triangles.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTriangles));
}
BENCHMARK(BM_ParseArmor)->Unit(benchmark::kMillisecond);

void BM_GroupArmorByZone(benchmark::State& state) {
  const auto& file = armor_file();
  const auto g = models::Geometry::parse(models::ByteView(file.data(), file.size()));
  game_params::ttx::ArmorThicknessMap hull;
  // Only even ids get an entry, so the grouping also meets ids that the map lacks.
  for (std::uint32_t id = 0; id < 255; id += 2) hull[id] = {{0, 10.0F + static_cast<float>(id)}, {1, 300}};
  for (auto _ : state) {
    auto meshes = game_params::ttx::group_armor_by_zone(g->armors[0], &hull, nullptr);
    benchmark::DoNotOptimize(meshes.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTriangles));
}
BENCHMARK(BM_GroupArmorByZone)->Unit(benchmark::kMillisecond);

void BM_ZoneFromMaterialName(benchmark::State& state) {
  std::uint8_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(game_params::ttx::zone_from_material_name(game_params::ttx::collision_material_name(id)));
    id = static_cast<std::uint8_t>((id + 1) % 255);
  }
}
BENCHMARK(BM_ZoneFromMaterialName);

}  // namespace
