// GLB export of a synthetic ship without textures (hull parts, 30 turrets, 200 misc parts, armor
// zones) into a file, against fwrite of the same number of bytes into the same kind of file.
#include "dovuzeruro/export/gltf_export.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dovuzeruro::model_export;

struct SyntheticMesh {
  std::vector<std::array<float, 3>> positions, normals;
  std::vector<std::array<float, 2>> uvs;
  std::vector<std::uint32_t> indices;
  std::string material;

  SyntheticMesh(std::size_t vertices, std::size_t seed) : material("mat_" + std::to_string(seed % 12)) {
    for (std::size_t i = 0; i < vertices; ++i) {
      const auto t = static_cast<float>(i + seed);
      positions.push_back({std::sin(t), std::cos(t * 0.5F), t * 0.001F});
      normals.push_back({0, 0, 1});
      uvs.push_back({std::fmod(t, 1.0F), 0.5F});
    }
    for (std::size_t i = 0; i + 2 < vertices; i += 3) {
      indices.insert(indices.end(), {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1),
                                     static_cast<std::uint32_t>(i + 2)});
    }
  }
  RenderSetMeshView view() const { return {positions, normals, uvs, indices, material, material}; }
};

struct SyntheticShip {
  std::vector<SyntheticMesh> hull, turrets, misc;
  std::vector<ArmorZoneMesh> armor;

  SyntheticShip() {
    for (std::size_t i = 0; i < 4; ++i) hull.emplace_back(60000, i);
    for (std::size_t i = 0; i < 30; ++i) turrets.emplace_back(6000, 100 + i);
    for (std::size_t i = 0; i < 200; ++i) misc.emplace_back(600, 1000 + i);
    for (std::size_t i = 0; i < 40; ++i) {
      SyntheticMesh corners(9000, 5000 + i);
      ArmorZoneMesh mesh;
      mesh.name = "Armor_Zone_" + std::to_string(i);
      mesh.positions = corners.positions;
      mesh.normals = corners.normals;
      mesh.indices = corners.indices;
      mesh.colors.assign(mesh.positions.size(), {0.5F, 0.6F, 0.7F, 0.8F});
      armor.push_back(std::move(mesh));
    }
  }

  void write(ByteSink& sink) const {
    static const GlbTextureSet no_textures;
    GlbWriter writer(no_textures);
    constexpr dovuzeruro::models::Mat4 placement = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    const auto add = [&](const std::vector<SyntheticMesh>& parts, MeshCategory group, bool placed) {
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto view = parts[i].view();
        writer.add_part("part_" + std::to_string(i), {&view, 1}, placed ? std::optional(placement) : std::nullopt,
                        group);
      }
    };
    add(hull, MeshCategory::Hull, false);
    add(turrets, MeshCategory::MainBattery, true);
    add(misc, MeshCategory::Misc, true);
    for (const auto& mesh : armor) writer.add_armor(mesh);
    if (!std::move(writer).finish(sink)) std::abort();
  }
};

const SyntheticShip& ship() {
  static const SyntheticShip s;
  return s;
}

class FileSink final : public ByteSink {
 public:
  explicit FileSink(std::FILE* f) : file(f) {}
  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
    written += bytes.size();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return std::unexpected(std::string("fwrite"));
    return {};
  }
  std::FILE* file;
  std::size_t written = 0;
};

const std::filesystem::path& scratch_file() {
  static const auto path = std::filesystem::temp_directory_path() / ("glb-bench-" + std::to_string(::getpid()));
  return path;
}

std::size_t glb_size() {
  static const std::size_t size = [] {
    std::FILE* f = std::fopen(scratch_file().c_str(), "wb");
    FileSink sink(f);
    ship().write(sink);
    std::fclose(f);
    return sink.written;
  }();
  return size;
}

void BM_ExportGlb(benchmark::State& state) {
  ship();
  for (auto _ : state) {
    std::FILE* f = std::fopen(scratch_file().c_str(), "wb");
    FileSink sink(f);
    ship().write(sink);
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(glb_size()));
}
BENCHMARK(BM_ExportGlb)->Unit(benchmark::kMillisecond);

void BM_FwriteSameBytes(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes(glb_size(), 0x5A);
  for (auto _ : state) {
    std::FILE* f = std::fopen(scratch_file().c_str(), "wb");
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  std::filesystem::remove(scratch_file());
}
BENCHMARK(BM_FwriteSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
