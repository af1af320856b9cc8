// The armor scene on 100k armor triangles: the armor pass against a memcpy of its output, the whole
// build, gap isolation against the plate-edge pass, and picking against a loop that only gathers the
// same vertices.
#include "quillhaven/armor_viewer/armor_scene.hpp"
#include "quillhaven/viewport_3d/picking.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

using namespace quillhaven::armor_viewer;
namespace mx = dovuzeruro::model_export;
namespace vp = quillhaven::viewport_3d;

// The slits in armor() take out 6 columns by 149 rows, 894 quads, so 98564 triangles reach the
// benchmarks.
constexpr int kSide = 224;  // 224 x 224 quads: 100352 triangles

// A wavy sheet of quads, a plate every 8 x 8 quads, with slits that leave open edges.
const std::vector<mx::InteractiveArmorMesh>& armor() {
  // Built on the first call and then shared, so every benchmark here works on the same geometry.
  // The callers fetch it before their timed loops.
  static const std::vector<mx::InteractiveArmorMesh> meshes = [] {
    mx::InteractiveArmorMesh mesh;
    const float step = 0.05F;
    for (int z = 0; z <= kSide; ++z) {
      for (int x = 0; x <= kSide; ++x) {
        mesh.positions.push_back({x * step, 0.2F * std::sin(x * 0.1F) * std::cos(z * 0.07F), z * step});
        mesh.normals.push_back({0, 1, 0});
        mesh.colors.push_back({0.5F, 0.5F, 0.5F, 1});
      }
    }
    static const char* kZones[] = {"Cit", "Bow", "Stern", "Cas"};
    for (int z = 0; z < kSide; ++z) {
      for (int x = 0; x < kSide; ++x) {
        // Every third row stays whole and bridges the slit, so each opening is at most two quads
        // long.
        if (x % 37 == 5 && z % 3 != 0) continue;  // slits
        // Vertices lie row by row with kSide + 1 = 225 to a row, one more than the quads, so at(1,
        // 1) is 226.
        const auto at = [&](int i, int k) { return static_cast<std::uint32_t>(k * (kSide + 1) + i); };
        mesh.indices.insert(mesh.indices.end(),
                            {at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1), at(x, z + 1)});
        mx::PlateInfo plate;
        // Zone and thickness change together at block borders: the quad at x = 16, z = 8 gets zone
        // index (2 + 1) % 4 = 3 and thickness 10 + 6 + 1 = 17.
        plate.zone = kZones[(x / 8 + z / 8) % 4];
        plate.material_name = "steel";
        plate.thickness = static_cast<float>(10 + (x / 8) * 3 + (z / 8));
        // One entry per triangle, two per quad. A skipped quad adds neither indices nor plates,
        // which keeps plates[t] in step with triangle t.
        mesh.plates.insert(mesh.plates.end(), 2, plate);
      }
    }
    return std::vector<mx::InteractiveArmorMesh>{std::move(mesh)};
  }();
  return meshes;
}

ArmorSceneShip ship() {
  ArmorSceneShip s;
  s.armor_meshes = armor();
  s.bounds_min = {0, -1, 0};
  s.bounds_max = {kSide * 0.05F, 1, kSide * 0.05F};
  return s;
}

// The edge and gap benchmarks start from this and switch one pass back on, so their times include
// the armor pass; compare them with BM_ArmorPass.
ArmorSceneOptions armor_only() {
  ArmorSceneOptions options;
  options.show_plate_edges = false;
  options.show_waterline = false;
  return options;
}

void BM_ArmorPass(benchmark::State& state) {
  const ArmorSceneShip s = ship();
  for (auto _ : state) benchmark::DoNotOptimize(build_armor_scene(s, armor_only(), {}));
  state.counters["triangles"] = static_cast<double>(armor()[0].indices.size() / 3);
}
BENCHMARK(BM_ArmorPass)->Unit(benchmark::kMillisecond);

// What the armor pass writes: three 48-byte vertices and three indices per triangle.
void BM_MemcpyOfTheArmorOutput(benchmark::State& state) {
  const std::size_t triangles = armor()[0].indices.size() / 3;
  // The 4 is one 32-bit index per vertex: 98564 x 3 x 52 bytes is about 15.4 MB.
  const std::vector<char> source(triangles * 3 * (sizeof(vp::ViewportVertex) + 4), 1);
  for (auto _ : state) {
    // Allocated inside the loop, so the baseline also pays for a fresh, zeroed buffer each round,
    // not for the copy alone.
    std::vector<char> out(source.size());
    std::memcpy(out.data(), source.data(), source.size());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MemcpyOfTheArmorOutput)->Unit(benchmark::kMillisecond);

void BM_WholeSceneBuild(benchmark::State& state) {
  const ArmorSceneShip s = ship();
  // Starts from the default options, not armor_only(), so whatever is on by default is timed too.
  ArmorSceneOptions options;
  options.show_gaps = true;
  options.show_ship_center = true;
  for (auto _ : state) benchmark::DoNotOptimize(build_armor_scene(s, options, {}));
}
BENCHMARK(BM_WholeSceneBuild)->Unit(benchmark::kMillisecond);

void BM_PlateEdgePass(benchmark::State& state) {
  const ArmorSceneShip s = ship();
  ArmorSceneOptions options = armor_only();
  options.show_plate_edges = true;
  for (auto _ : state) benchmark::DoNotOptimize(build_armor_scene(s, options, {}));
}
BENCHMARK(BM_PlateEdgePass)->Unit(benchmark::kMillisecond);

void BM_GapPass(benchmark::State& state) {
  const ArmorSceneShip s = ship();
  ArmorSceneOptions options = armor_only();
  options.show_gaps = true;
  // Lives outside the loop because each scene is destroyed at the end of its iteration; the
  // counter reports the last one.
  std::size_t gaps = 0;
  for (auto _ : state) {
    const ArmorScene scene = build_armor_scene(s, options, {});
    gaps = scene.gap_edge_count;
    benchmark::DoNotOptimize(gaps);
  }
  state.counters["gaps"] = static_cast<double>(gaps);
}
BENCHMARK(BM_GapPass)->Unit(benchmark::kMillisecond);

vp::PickMesh pick_mesh() {
  vp::PickMesh mesh;
  mesh.positions = armor()[0].positions;
  mesh.indices = armor()[0].indices;
  return mesh;
}

void BM_PickRay(benchmark::State& state) {
  const vp::PickMesh mesh = pick_mesh();
  // The candidate holds a pointer to mesh, which must outlive the loop.
  const std::vector<vp::PickCandidate> candidates = {{&mesh, 0, true}};
  // The ray starts above the sheet's highest wave (0.2) and points straight down at its centre,
  // 11.2 / 2 = 5.6, where no slit runs.
  for (auto _ : state) benchmark::DoNotOptimize(vp::pick_ray_hits({5.6F, 10, 5.6F}, {0, -1, 0}, candidates));
}
BENCHMARK(BM_PickRay)->Unit(benchmark::kMillisecond);

// Only gathering the three corners of every triangle, as the pick must.
void BM_GatherTriangleVertices(benchmark::State& state) {
  const vp::PickMesh mesh = pick_mesh();
  for (auto _ : state) {
    float sum = 0;
    // Written as t + 2 < size because size - 2 would wrap around on an empty unsigned size.
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      for (int k = 0; k < 3; ++k) {
        const vp::Vec3& v = mesh.positions[mesh.indices[t + static_cast<std::size_t>(k)]];
        sum += v[0] + v[1] + v[2];
      }
    }
    // Using the sum keeps the compiler from dropping the vertex reads.
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_GatherTriangleVertices)->Unit(benchmark::kMillisecond);

}  // namespace
