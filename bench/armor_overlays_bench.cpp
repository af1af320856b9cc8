// The armor panes' click-tool overlays: the splash volume over 200k armor triangles against a plain loop
// that reads the same triangles and tests their centroids against the cube, and the meshes of 10 shots
// of 8 ship paths of 60 points each (a full overlay rebuild's CPU part).
#include "quillhaven/armor_common/splash/splash.hpp"
#include "quillhaven/armor_viewer/trajectory_overlay.hpp"

#include "support/interleaved.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

namespace sp = quillhaven::armor_common::splash;
namespace aw = quillhaven::armor_viewer;
using quillhaven::viewport_3d::Vec3;

// A 200k-triangle armor of 10 meshes over a 200 x 20 x 20 box, one mounted.
std::vector<sp::ArmorMesh> armor() {
  std::vector<sp::ArmorMesh> meshes(10);
  std::uint32_t seed = 1;
  const auto next = [&] {
    seed = seed * 1664525U + 1013904223U;
    return static_cast<float>(seed >> 8) / 16777216.0F;
  };
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    sp::ArmorMesh& mesh = meshes[m];
    for (int t = 0; t < 20000; ++t) {
      const Vec3 c{next() * 200 - 100, next() * 20 - 10, next() * 20 - 10};
      const auto base = static_cast<std::uint32_t>(mesh.positions.size());
      mesh.positions.insert(mesh.positions.end(), {c, {c[0] + 0.3F, c[1], c[2]}, {c[0], c[1] + 0.3F, c[2]}});
      mesh.normals.insert(mesh.normals.end(), 3, Vec3{0, 0, 1});
      mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
      dovuzeruro::model_export::PlateInfo plate;
      plate.thickness = next() * 60;
      mesh.plates.push_back(plate);
    }
    if (m == 3) mesh.mount = dovuzeruro::model_export::MountInfo{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5F, 0, 0, 1}};
  }
  return meshes;
}

const Vec3 kPoint{0, 0, 0};
constexpr float kHalf = 6.0F;  // reaches about 2% of the triangles

dovuzeruro::ballistics::ShellParams he_shell() {
  dovuzeruro::ballistics::ShellParams shell;
  shell.ammo_type.kind = dovuzeruro::ballistics::AmmoType::Kind::HE;
  shell.he_penetration = 32;
  return shell;
}

// What any volume test has to do: every triangle's three corners by index, its centroid in the cube.
std::uint64_t plain_triangle_box_loop(const std::vector<sp::ArmorMesh>& meshes) {
  std::uint64_t inside = 0;
  for (const sp::ArmorMesh& mesh : meshes) {
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      const Vec3& a = mesh.positions[mesh.indices[t]];
      const Vec3& b = mesh.positions[mesh.indices[t + 1]];
      const Vec3& c = mesh.positions[mesh.indices[t + 2]];
      bool in = true;
      for (int k = 0; k < 3; ++k) {
        const float m = (a[k] + b[k] + c[k]) / 3.0F;
        in = in && m >= kPoint[k] - kHalf && m <= kPoint[k] + kHalf;
      }
      inside += in ? 1 : 0;
    }
  }
  return inside;
}

// The target: the ratio (subject over baseline) at most 2.
void BM_SplashVolumeHitsAgainstPlainLoop(benchmark::State& state) {
  const auto meshes = armor();
  const auto shell = he_shell();
  qh_bench::interleaved(
      state, 1,
      [&] {
        auto out = sp::splash_volume_hits(meshes, kPoint, kHalf, shell, true);
        benchmark::DoNotOptimize(out);
      },
      [&] { benchmark::DoNotOptimize(plain_triangle_box_loop(meshes)); });
}
BENCHMARK(BM_SplashVolumeHitsAgainstPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TenShotOverlays(benchmark::State& state) {
  std::vector<std::vector<Vec3>> paths(8);
  for (std::size_t s = 0; s < paths.size(); ++s) {
    for (int i = 0; i < 60; ++i) {
      const float x = static_cast<float>(i);
      paths[s].push_back({x * 10, 40 * std::sin(x / 60 * 3.14159F) + static_cast<float>(s), 500 - x * 8});
    }
  }
  aw::TrajectoryDrawing shot;
  shot.direction = {0, -0.2F, -0.98F};
  for (int i = 0; i < 20; ++i)
    shot.hits.push_back({{0, 0, -0.5F * static_cast<float>(i)}, 5.0F * static_cast<float>(i)});
  for (std::size_t s = 0; s < paths.size(); ++s) shot.ship_arcs.push_back({paths[s], s});
  for (std::uint64_t s = 0; s < 8; ++s) shot.detonation_points.push_back({s, {0, 0, -3}});
  for (auto _ : state) {
    for (int arc = 0; arc < 10; ++arc) {
      auto mesh = aw::trajectory_mesh(shot, {{1, 0.8F, 0.2F, 1}, 1.0F}, 12, 150, 1);
      benchmark::DoNotOptimize(mesh);
    }
  }
}

// The target: under 2 ms.
BENCHMARK(BM_TenShotOverlays)->Unit(benchmark::kMillisecond);

}  // namespace
