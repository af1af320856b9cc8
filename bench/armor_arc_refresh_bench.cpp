// A roll drag over a pane with shots: each frame every shot is turned with the model, its plates found
// again over 200k triangles, and fired again for 18 shells; beside it the same ray casts alone.
#include <benchmark/benchmark.h>

#include "quillhaven/armor_viewer/control_strip/control_strip.hpp"
#include "quillhaven/viewport_3d/picking.hpp"

#include <cstdint>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer;
using namespace quillhaven::armor_viewer::control_strip;
using namespace quillhaven::armor_viewer::tab;
namespace vp = quillhaven::viewport_3d;
using dovuzeruro::ballistics::AmmoType;
using dovuzeruro::ballistics::ShellParams;

constexpr int kWalls = 5;
constexpr int kSide = 100;
constexpr int kRows = 2 * kSide;  // 200 by 100 quads, 40k triangles a wall, 200k in all

// Five walls across the x axis, 10 units square, each a grid of 40k triangles with a plate per triangle.
ArmorPane armored_pane() {
  ArmorPane pane = ArmorPane::create(1, {});
  pane.loaded.emplace();
  pane.loaded->bounds_min = {-2, -5, -5};
  pane.loaded->bounds_max = {2, 5, 5};
  vp::PickMesh mesh;
  std::vector<dovuzeruro::model_export::PlateInfo> plates;
  for (int w = 0; w < kWalls; ++w) {
    const float x = static_cast<float>(w) - 2.0F;
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    for (int i = 0; i <= kRows; ++i) {
      for (int j = 0; j <= kSide; ++j) {
        mesh.positions.push_back(
            {x, -5.0F + 10.0F * static_cast<float>(i) / kRows, -5.0F + 10.0F * static_cast<float>(j) / kSide});
      }
    }
    for (int i = 0; i < kRows; ++i) {
      for (int j = 0; j < kSide; ++j) {
        const std::uint32_t a = base + static_cast<std::uint32_t>(i * (kSide + 1) + j);
        const std::uint32_t b = a + 1, c = a + kSide + 1, d = c + 1;
        mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
        dovuzeruro::model_export::PlateInfo plate;
        plate.zone = w == 2 ? "Citadel" : "Belt";
        plate.material_name = "steel";
        plate.thickness = 19.0F + 6.0F * static_cast<float>(w);
        plates.push_back(plate);
        plates.push_back(plate);
      }
    }
  }
  pane.viewport.pick_meshes[1] = std::move(mesh);
  pane.viewport.meshes[1].visible = true;
  pane.plate_tables = {{1, std::move(plates)}};
  for (int k = 0; k < 8; ++k) {
    armor_common::armor_viewer_state::ShotTrajectory shot;
    shot.number = static_cast<std::uint64_t>(k);
    shot.direction = {0.96F, -0.28F, 0};
    const vp::Vec3 impact{-2, -3.0F + 0.7F * static_cast<float>(k), 0.3F * static_cast<float>(k) - 1.1F};
    shot.impact_point = impact;
    shot.origin = {impact[0] - 50 * shot.direction[0], impact[1] - 50 * shot.direction[1], impact[2]};
    shot.range_km = 8.0F + static_cast<float>(k);
    pane.trajectories.push_back(std::move(shot));
  }
  return pane;
}

// Three ships of six AP shells each.
std::vector<PenCheckShip> compared_ships() {
  std::vector<PenCheckShip> ships(3);
  for (std::size_t s = 0; s < ships.size(); ++s) {
    for (int k = 0; k < 6; ++k) {
      ShellParams shell;
      shell.name = "AP " + std::to_string(k);
      shell.ammo_type.kind = AmmoType::Kind::AP;
      shell.caliber = 152.0F + 51.0F * static_cast<float>(k) + 10.0F * static_cast<float>(s);
      shell.mass = 50.0F + 40.0F * static_cast<float>(k);
      shell.muzzle_speed = 780.0F + 10.0F * static_cast<float>(k);
      shell.krupp = 2400;
      shell.air_drag = 0.3F;
      shell.normalization = 6;
      shell.detonator_threshold = 34;
      ships[s].shells.push_back(shell);
    }
  }
  return ships;
}

// One frame of the drag: the roll moves a little and every shot follows.
void BM_RollDragFrame(benchmark::State& state) {
  ArmorPane pane = armored_pane();
  const auto ships = compared_ships();
  armor_common::shots::ShotPorts ports;
  // The drag's first frame meets each shell at each range for the first time; the drag goes on warm.
  reaim_arcs_after_roll_change(pane, ships, ports);
  float step = 0.002F;
  for (auto _ : state) {
    pane.viewport.roll += step;
    step = -step;
    reaim_arcs_after_roll_change(pane, ships, ports);
    benchmark::DoNotOptimize(pane.trajectories.front().plates.data());
  }
  state.counters["plates"] = static_cast<double>(pane.trajectories.front().plates.size());
}
BENCHMARK(BM_RollDragFrame)->Unit(benchmark::kMillisecond);

// The eight ray casts of a frame and nothing else.
void BM_RollDragRayCastsAlone(benchmark::State& state) {
  ArmorPane pane = armored_pane();
  float step = 0.002F;
  for (auto _ : state) {
    pane.viewport.roll += step;
    step = -step;
    for (const auto& shot : pane.trajectories)
      benchmark::DoNotOptimize(vp::viewport_ray_hits(pane.viewport, vp::WorldRay{shot.origin, shot.direction}));
  }
}
BENCHMARK(BM_RollDragRayCastsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
