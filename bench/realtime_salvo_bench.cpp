// Selecting a salvo of 12 shells taken from the history in the realtime armor viewer: each shell's ray
// through a 100k-triangle armor, its plate simulation and verdict, then every path restyled for the new
// selection (the meshes' CPU part). One selection has to fit in a 16 ms frame.
#include "quillhaven/armor_viewer/pane_scene.hpp"
#include "quillhaven/armor_viewer/trajectory_overlay.hpp"
#include "quillhaven/replay/realtime_armor_viewer/overlay_style.hpp"
#include "quillhaven/replay/realtime_armor_viewer/salvo_log.hpp"

#include "headless_imgui.hpp"
#include "support/allocation_counter.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

namespace rav = quillhaven::replay::realtime_armor_viewer;
namespace win = quillhaven::replay::window;
using quillhaven::viewport_3d::MeshId;
using quillhaven::viewport_3d::Vec3;

constexpr std::uint32_t kShells = 12;
const Vec3 kShip{100, 0, 200};

rav::ShellParams big_ap_shell() {
  rav::ShellParams s;
  s.name = "PAPA406_AP";
  s.ammo_type.kind = dovuzeruro::ballistics::AmmoType::Kind::AP;
  s.caliber = 406;
  s.mass = 1225;
  s.muzzle_speed = 762;
  s.krupp = 2574;
  s.air_drag = 0.3F;
  s.normalization = 6;
  s.detonator_threshold = 68;
  return s;
}

// 40 meshes of 2500 small plates scattered through a 60 x 10 x 30 hull, and a belt of six walls across x.
void add_armor(quillhaven::armor_common::armor_viewer_state::ArmorPane& pane) {
  std::uint32_t seed = 7;
  const auto next = [&] {
    seed = seed * 1664525U + 1013904223U;
    return static_cast<float>(seed >> 8) / 16777216.0F;
  };
  dovuzeruro::model_export::PlateInfo plate;
  plate.zone = "Hull";
  plate.material_name = "steel";
  plate.thickness = 19;
  for (MeshId id = 1; id <= 40; ++id) {
    quillhaven::viewport_3d::PickMesh mesh;
    for (std::uint32_t t = 0; t < 2500; ++t) {
      const Vec3 c{next() * 60 - 30, next() * 10 - 5, next() * 30 - 15};
      const auto base = static_cast<std::uint32_t>(mesh.positions.size());
      mesh.positions.insert(mesh.positions.end(), {c, {c[0] + 0.4F, c[1], c[2]}, {c[0], c[1] + 0.4F, c[2]}});
      mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
    }
    pane.viewport.pick_meshes[id] = std::move(mesh);
    pane.plate_tables.emplace_back(id, std::vector<dovuzeruro::model_export::PlateInfo>(2500, plate));
  }
  const float walls[] = {-10, -6, -2, 2, 6, 10};
  for (std::size_t i = 0; i < 6; ++i) {
    const MeshId id = 100 + i;
    const float x = walls[i];
    pane.viewport.pick_meshes[id] = {{{x, -20, -100}, {x, -20, 100}, {x, 40, 100}, {x, 40, -100}}, {0, 1, 2, 0, 2, 3}};
    plate.zone = i == 0 || i == 5 ? "Hull" : "Citadel";
    plate.thickness = i % 2 == 0 ? 50 : 25;
    pane.plate_tables.emplace_back(id, std::vector<dovuzeruro::model_export::PlateInfo>{plate, plate});
  }
  pane.viewport.next_mesh_id = 1000;  // the paths' meshes never take an armor mesh's id
  pane.loaded.emplace();
  pane.loaded->bounds_min = {-30, -5, -15};
  pane.loaded->bounds_max = {30, 5, 15};
}

win::ArmorEvent hit(std::uint32_t shot_id) {
  const float t = (static_cast<float>(shot_id) * 4.0F - 24.0F) * std::numbers::pi_v<float> / 180;
  // Model heading (cos t, 0, sin t) on an unturned ship comes from world travel (-sin t, 0, -cos t).
  win::ArmorEvent event;
  event.shot_id = shot_id;
  event.position = kShip;
  event.attacker = win::EntityId{3};
  win::SalvoInfo salvo;
  salvo.salvo_id = 5;
  salvo.shots.push_back({{kShip[0] + std::sin(t) * 300, 0, kShip[2] + std::cos(t) * 300}, shot_id});
  event.salvo = salvo;
  event.target_pose = win::TargetPose{kShip, 0, 0, 0};
  return event;
}

// The viewer of both benchmarks: salvo 5 of 12 shells taken in from the history, not analysed yet.
void fill_viewer(rav::RealtimeArmorViewer& viewer) {
  add_armor(viewer.pane);
  viewer.shot_ports.draw_trajectory = [](quillhaven::viewport_3d::Viewport3d& viewport,
                                         const quillhaven::armor_common::armor_viewer_state::ShotTrajectory& shot,
                                         const quillhaven::armor_common::armor_viewer_state::TrajectoryColor& color,
                                         float distance, float opacity, bool) {
    const auto mesh =
        quillhaven::armor_viewer::trajectory_mesh(quillhaven::armor_viewer::trajectory_drawing(shot),
                                                  {color.rgba, color.factor}, shot.first_stop, distance, opacity);
    benchmark::DoNotOptimize(mesh.vertices.data());
    return std::optional<MeshId>(viewport.next_mesh_id++);
  };
  auto history = std::make_shared<win::ShipHitHistory>();
  rav::SalvoGroup group;
  group.key = rav::SalvoKey{5};
  group.shell = big_ap_shell();
  for (std::uint32_t shot = 1; shot <= kShells; ++shot) {
    history->hits.push_back({hit(shot), 30});
    rav::SalvoShell shell;
    shell.shot_id = shot;
    shell.outcome = {rav::HitOutcome::Kind::Overpenetration, {}};
    group.shells.push_back(shell);
  }
  for (int t = 0; t <= 600; t += 30) history->health[static_cast<float>(t)] = {50000.0F - 60.0F * t, 50000};
  viewer.ship_hits = history;
  viewer.salvo_index[group.key] = 0;
  viewer.salvos.push_back(group);
}

void BM_SelectSalvoOfTwelveShells(benchmark::State& state) {
  rav::RealtimeArmorViewer viewer;
  fill_viewer(viewer);
  for (auto _ : state) {
    // As after a seek: no path kept, nothing selected.
    viewer.pane.trajectories.clear();
    for (rav::SalvoShell& shell : viewer.salvos[0].shells) {
      shell.trajectory.reset();
      shell.analysis.reset();
    }
    viewer.selection = std::monostate{};
    rav::apply_salvo_action(viewer, rav::ToggleSalvo{rav::SalvoKey{5}});
    rav::restyle_trajectories(viewer);
    benchmark::DoNotOptimize(viewer.pane.trajectories.data());
  }
  state.counters["paths"] = static_cast<double>(viewer.pane.trajectories.size());
}
BENCHMARK(BM_SelectSalvoOfTwelveShells)->Unit(benchmark::kMillisecond);

// The side panel drawn again and again while nothing happens, a salvo open and one shell's details shown:
// its texts are formatted into kept buffers, so a steady frame allocates nothing.
void BM_IdlePanelFrame(benchmark::State& state) {
  qh_test::HeadlessImGui gui(600, 900);
  rav::RealtimeArmorViewer viewer;
  fill_viewer(viewer);
  viewer.bridge = quillhaven::util::threads::make_shared_locked(win::ArmorBridge{});
  for (std::uint32_t salvo = 6; salvo < 30; ++salvo) {
    rav::SalvoGroup more = viewer.salvos.front();
    more.key = rav::SalvoKey{salvo};
    more.first_time = static_cast<float>(salvo) * 10;
    viewer.salvo_index[more.key] = viewer.salvos.size();
    viewer.salvos.push_back(std::move(more));
  }
  rav::apply_salvo_action(viewer, rav::PickShell{3, rav::SalvoKey{5}});
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 900));
    ImGui::Begin("viewer");
    rav::incoming_fire_panel(viewer);
    ImGui::End();
  };
  for (int warm = 0; warm < 3; ++warm) gui.frame(draw);
  std::uint64_t allocated = 0;
  for (auto _ : state) {
    const std::uint64_t before = qh_bench::thread_allocations();
    gui.frame(draw);
    allocated += qh_bench::thread_allocations() - before;
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
  if (allocated != 0) state.SkipWithError("an idle panel frame allocated");
}
BENCHMARK(BM_IdlePanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
