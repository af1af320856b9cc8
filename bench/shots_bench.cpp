// Re-firing 10 shots for 18 compared shells through four armor walls of 200k triangles in all: warm (every
// flight remembered), cold (a new range each time) and the ray casts of the same 10 lines alone.
#include "quillhaven/armor_common/shots/shots.hpp"
#include "quillhaven/viewport_3d/picking.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_common::shots;
namespace bl = dovuzeruro::ballistics;
namespace mx = dovuzeruro::model_export;

constexpr int kSide = 158;  // 158 x 158 quads per wall, four walls: 199712 triangles

// The name joins caliber and speed cut to whole numbers, so 203 and 760 give "shell 203 760".
// Fields not set here keep the defaults of ShellParams.
ShellParams shell(bl::AmmoType::Kind kind, float caliber, float speed, float mass) {
  ShellParams s;
  s.name = "shell " + std::to_string(static_cast<int>(caliber)) + " " + std::to_string(static_cast<int>(speed));
  s.ammo_type.kind = kind;
  s.caliber = caliber;
  s.mass = mass;
  s.muzzle_speed = speed;
  s.krupp = 2400;
  s.air_drag = 0.3F;
  s.normalization = 6;
  s.detonator_threshold = 34;
  s.he_penetration = 30;
  return s;
}

// Three ships of six shells each: four AP and two HE.
std::vector<PenCheckShip> compared_ships() {
  std::vector<PenCheckShip> ships;
  for (int s = 0; s < 3; ++s) {
    PenCheckShip ship;
    ship.display_name = "Ship " + std::to_string(s);
    // Ships 0, 1 and 2 get calibers 203, 303 and 403 with masses 118, 718 and 1318, so no two
    // ships share a shell and all 18 differ.
    const float caliber = 203.0F + 100.0F * static_cast<float>(s);
    const float mass = 118.0F + 600.0F * static_cast<float>(s);
    for (int i = 0; i < 4; ++i)
      ship.shells.push_back(shell(bl::AmmoType::Kind::AP, caliber, 760.0F + 20.0F * static_cast<float>(i), mass));
    for (int i = 0; i < 2; ++i)
      ship.shells.push_back(shell(bl::AmmoType::Kind::HE, caliber, 800.0F + 20.0F * static_cast<float>(i), mass));
    ships.push_back(std::move(ship));
  }
  return ships;
}

// Builds a square from -5 to 5 in x and y at depth z, with 159 x 159 vertices and 49928 triangles,
// and enters it under one id in the plate tables, the pick meshes and the visible meshes. Each
// wall needs its own id, or a later one would replace the pick mesh of an earlier one.
void add_wall(ArmorPane& pane, MeshId id, float z, float thickness) {
  viewport_3d::PickMesh mesh;
  const float step = 10.0F / kSide;
  for (int y = 0; y <= kSide; ++y) {
    for (int x = 0; x <= kSide; ++x) mesh.positions.push_back({-5 + x * step, -5 + y * step, z});
  }
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Vertices were pushed row by row, so the index is k * 159 + i: at(0, 1) is 159, the first
      // vertex of the second row.
      const auto at = [&](int i, int k) { return static_cast<std::uint32_t>(k * (kSide + 1) + i); };
      mesh.indices.insert(mesh.indices.end(),
                          {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    }
  }
  mx::PlateInfo plate;
  plate.zone = z > -1.5F ? "Bow" : "Citadel";
  plate.material_name = "steel";
  plate.thickness = thickness;
  // One plate entry per triangle, since three indices make a triangle. This must come before the
  // mesh is moved from on the next line.
  pane.plate_tables.emplace_back(id, std::vector<mx::PlateInfo>(mesh.indices.size() / 3, plate));
  pane.viewport.pick_meshes[id] = std::move(mesh);
  pane.viewport.meshes[id].visible = true;
}

ShotPorts ports() {
  ShotPorts p;
  p.trajectory_arc_points = trajectory_arc_points;
  p.compute_results = compute_shell_results;
  return p;
}

// A pane with the walls and ten shots fired at different points.
struct Scene {
  ArmorPane pane = ArmorPane::create(1, {});
  std::vector<PenCheckShip> ships = compared_ships();
  Scene() {
    pane.viewport.camera.target = {0, 0, 0};
    pane.viewport.camera.yaw = 0;
    pane.viewport.camera.pitch = 0;
    pane.viewport.camera.distance = 20;
    // The walls take the ids 1 to 4 by hand, so the counter starts well past them.
    pane.viewport.next_mesh_id = 100;
    add_wall(pane, 1, 0, 25);
    add_wall(pane, 2, -1, 19);
    add_wall(pane, 3, -2, 76);
    add_wall(pane, 4, -3, 152);
    // The optional must be filled before the bounds are written through it. They enclose all four
    // walls, whose z runs from 0 down to -3.
    pane.loaded.emplace();
    pane.loaded->bounds_min = {-5, -5, -3};
    pane.loaded->bounds_max = {5, 5, 0};
    const ShotPorts shot_ports = ports();
    for (int i = 0; i < 10; ++i) {
      // The points run from (70, 80) to (124, 116), all inside the 200 x 200 rectangle passed with
      // them.
      const viewport_3d::ScreenPoint at{70.0F + 6.0F * static_cast<float>(i), 80.0F + 4.0F * static_cast<float>(i)};
      fire_trajectory_shot(pane, ships, {{{0, 0}, {200, 200}}, at, true}, shot_ports);
    }
  }
};

// Built on the first call and shared by all the benchmarks here, so changes to the trajectories
// carry over from one to the next.
Scene& scene() {
  static Scene s;
  return s;
}

void BM_RayCastsAlone(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    for (const ShotTrajectory& shot : s.pane.trajectories) {
      benchmark::DoNotOptimize(viewport_3d::viewport_ray_hits(s.pane.viewport, {shot.origin, shot.direction}));
    }
  }
  // Counts the plates of the first shot only; front() needs at least one stored trajectory.
  state.counters["plates"] = static_cast<double>(s.pane.trajectories.front().plates.size());
}

void BM_RefireWarm(benchmark::State& state) {
  Scene& s = scene();
  const ShotPorts shot_ports = ports();
  for (auto _ : state) {
    for (ShotTrajectory& shot : s.pane.trajectories) recompute_trajectory(shot, s.ships, s.pane, shot_ports);
  }
}

void BM_RefireCold(benchmark::State& state) {
  Scene& s = scene();
  const ShotPorts shot_ports = ports();
  // Starts again at 9 in each call, so the three fixed iterations fly 9.001, 9.002 and 9.003.
  // Letting the library search for an iteration count would call the function repeatedly and
  // return to ranges already flown.
  float range = 9.0F;
  for (auto _ : state) {
    range += 0.001F;  // a range no flight was remembered for
    for (ShotTrajectory& shot : s.pane.trajectories) {
      // The new range stays in the shared scene after the benchmark ends, which is why this one is
      // registered after the warm ones.
      shot.range_km = range;
      recompute_trajectory(shot, s.ships, s.pane, shot_ports);
    }
  }
}

// Interleaved, so that drifts of the machine fall on all three alike.
BENCHMARK(BM_RayCastsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefireWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayCastsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefireWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefireCold)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
