// The armor viewer's mesh build on a large synthetic ship: what share the path index takes, and how
// fast vertex attributes decode against a plain copy of the same bytes.

#include "dovuzeruro/export/hull_meshes.hpp"
#include "dovuzeruro/export/ship.hpp"

#include "../components/dovuzeruro/tests/export/blank_ship_model.hpp"
#include "../components/dovuzeruro/tests/export/geometry_forge.hpp"
#include "../components/dovuzeruro/tests/export/rgba_dds.hpp"
#include "../components/dovuzeruro/tests/models/assets_forge.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dovuzeruro;

using model_export::ShipModel;

constexpr std::size_t kPathEntries = 500'000;
constexpr std::size_t kTurrets = 30;
constexpr std::size_t kMiscParts = 200;
// Bytes per vertex, as vertex_bytes fills them: 12 of position, 4 of normal, 4 of texture
// coordinates and 12 of random filler.
constexpr std::uint16_t kStride = 32;

// Vertices as a hull has them: positions within a few hundred metres, unit normals, texture
// coordinates inside a few tiles.
std::vector<std::uint8_t> vertex_bytes(std::size_t count) {
  std::vector<std::uint8_t> b(count * kStride);
  std::uint32_t seed = 12345;
  // A linear congruential generator that relies on unsigned wrap-around modulo 2^32. The seed
  // restarts at each call, so equal counts give equal bytes. The low bits of such a generator
  // repeat quickly, hence the shifts that keep the high ones.
  const auto next = [&] { return seed = seed * 1664525U + 1013904223U; };
  for (std::size_t i = 0; i < count; ++i) {
    auto* v = b.data() + i * kStride;
    for (int k = 0; k < 3; ++k) {
      // The shift leaves 24 bits, which a float holds exactly: 0 to 16,777,215 divided by 65,536,
      // less 128, runs from -128 to just below 128.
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

// A visual of `sets` render sets over one block of `vertices` vertices, and its geometry file.
model_export::ModelPart part(assets_forge::Forge& forge, const std::string& name, std::size_t sets,
                             std::size_t vertices, std::uint64_t material) {
  model_export::ModelPart p;
  p.name = name;
  geometry_forge::GeometryDesc desc;
  desc.vertex_blocks.push_back({"set/xyznuvtbi", kStride, vertex_bytes(vertices)});
  std::vector<std::uint8_t> indices;
  // Three indices make the triangle (t, t + 1, t + 2), so n vertices give n - 2 triangles and the
  // last index is n - 1. The hull's 25,000 vertices give 74,994 indices. `vertices` must be at
  // least 2, or the unsigned subtraction wraps, and at most 65,536, or the 16-bit indices do.
  for (std::size_t k = 0; k < 3 * (vertices - 2); ++k) {
    const auto v = static_cast<std::uint16_t>(k / 3 + k % 3);
    // Low byte first, two bytes an index, which is the index size given to the index block below.
    indices.push_back(static_cast<std::uint8_t>(v));
    indices.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  desc.index_blocks.push_back({2, indices});
  models::Lod lod;
  for (std::uint32_t s = 0; s < sets; ++s) {
    // Every set maps the full count of the same vertex and index block, so more sets add mesh work
    // without adding geometry. The key `s` has to equal the mapping ids that the render set gets
    // below.
    desc.vertices_mapping.push_back({s, 0, 0, 0, static_cast<std::uint32_t>(vertices)});
    desc.indices_mapping.push_back({s, 0, 0, 0, static_cast<std::uint32_t>(3 * (vertices - 2))});
    models::RenderSet set;
    set.name_id = forge.string_id(name + "_set" + std::to_string(s));
    set.vertices_mapping_id = set.indices_mapping_id = s;
    set.material_mfm_path_id = material;
    p.visual.render_sets.push_back(set);
    // The level of detail refers to its sets by name id, so this must be the id stored in the set
    // itself.
    lod.render_set_names.push_back(set.name_id);
  }
  p.visual.lods.push_back(lod);
  p.geometry = geometry_forge::write_geometry(desc);
  return p;
}

// A square albedo texture of `side` pixels in a smooth pattern.
std::vector<std::uint8_t> albedo(std::uint32_t side) {
  std::vector<std::uint8_t> pixels(std::size_t{side} * side * 4);
  // i / 4 % side is the pixel's column and i % 4 its channel, each channel 50 above the one
  // before; the sum wraps at 256. Column 300, channel 2 gives 300 + 100 = 400, stored as 144.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i / 4 % side + i % 4 * 50);
  return rgba_dds::write(side, side, pixels);
}

struct Ship {
  // Starts on an empty in-memory file system; ship() replaces it with the one that holds the
  // albedo textures.
  ShipModel model = blank_ship::model(
      data::GamePath(std::make_shared<data::MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{})));
};

// Builds the ship on the first call and hands out the same constant object afterwards, so the
// benchmarks share one costly set-up and measure the same data.
const Ship& ship() {
  static const Ship s = [] {
    Ship out;
    assets_forge::Forge forge;
    const auto hull_material = forge.add_path("content/ships/paints/hull.mfm");
    const auto part_material = forge.add_path("content/ships/paints/part.mfm");
    // No part refers to these paths. They give the path index its size: 1,000 files in each of 500
    // directories.
    for (std::size_t i = 0; i < kPathEntries; ++i)
      forge.add_path("content/filler/d" + std::to_string(i / 1000) + "/f" + std::to_string(i));
    out.model.hull_parts.push_back(part(forge, "hull", 8, 25000, hull_material));
    out.model.turret_models.push_back(part(forge, "turret", 4, 6000, part_material));
    out.model.misc_models.push_back(part(forge, "misc", 2, 1500, part_material));
    for (std::size_t t = 0; t < kTurrets; ++t) {
      model_export::TurretInstance turret;
      turret.name = "HP_Gun_" + std::to_string(t);
      turret.transform = models::mat4_identity();
      out.model.turrets.push_back(turret);
    }
    for (std::size_t m = 0; m < kMiscParts; ++m) {
      model_export::MiscPart misc;
      misc.name = "MP_Part_" + std::to_string(m);
      misc.transform = models::mat4_identity();
      out.model.misc_parts.push_back(misc);
    }
    // Must follow the last add_path and part call, because the container is built from what the
    // forge has gathered by then.
    out.model.assets_bin = data::SharedBytes::from_vector(forge.build());
    // The two materials' albedos, which the vertices take their colours from.
    out.model.vfs = data::GamePath(std::make_shared<data::MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{
        {"content/ships/paints/hull_a.dds", albedo(1024)}, {"content/ships/paints/part_a.dds", albedo(512)}}));
    return out;
  }();
  return s;
}

void BM_BuildHullMeshes(benchmark::State& state) {
  // Fetched before the loop, so that building the ship stays out of the timing.
  const auto& model = ship().model;
  std::size_t meshes_built = 0, vertices = 0;
  for (auto _ : state) {
    auto meshes = model_export::build_hull_meshes(model);
    if (!meshes) {
      state.SkipWithError(meshes.error().to_string().c_str());
      // SkipWithError does not leave the loop by itself, and `meshes` holds no value to read
      // below.
      break;
    }
    meshes_built = meshes->size();
    // Reset in each iteration, so the counters describe one build and not the sum of all of them.
    vertices = 0;
    for (const auto& m : *meshes) vertices += m.colors.size();
    benchmark::DoNotOptimize(meshes);
  }
  state.counters["meshes"] = static_cast<double>(meshes_built);
  state.counters["coloured_vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_BuildHullMeshes)->Unit(benchmark::kMillisecond);

// One path index over the same 500,000 entries: build_hull_meshes builds exactly one.
void BM_BuildPathIdIndex(benchmark::State& state) {
  // Parsed once ahead of the loop, so the figure is the index alone and can be set against the
  // whole of BM_BuildHullMeshes.
  auto assets = data::AssetsBin::parse(ship().model.assets_bin.span());
  for (auto _ : state) benchmark::DoNotOptimize(assets->build_path_id_index());
}
BENCHMARK(BM_BuildPathIdIndex)->Unit(benchmark::kMillisecond);

// Parsing the container, which build_hull_meshes does once too.
void BM_ParseAssetsBin(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(data::AssetsBin::parse(ship().model.assets_bin.span()));
}
BENCHMARK(BM_ParseAssetsBin)->Unit(benchmark::kMillisecond);

// 262,144 vertices of 32 bytes make 8 MiB of input for the decoder and the copy alike.
constexpr std::size_t kVertices = 1 << 18;

void BM_DecodeMeshAttributes(benchmark::State& state) {
  const auto bytes = vertex_bytes(kVertices);
  const auto format = models::parse_vertex_format("set/xyznuvtbi");
  for (auto _ : state) benchmark::DoNotOptimize(model_export::decode_mesh_attributes(bytes, kStride, format));
  // Counts the bytes read, not those produced, to match the rate of BM_MemcpyVertices.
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
