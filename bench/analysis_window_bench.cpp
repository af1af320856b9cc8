// One headless frame of the window "Analysis" on its Trajectory tab: 10 shots of 20 plates each, fired for
// 18 compared shells (12 AP shells simulated through every plate, 6 HE shells checked at the first plate),
// at the window's first size and 3990 points tall (as many rows shown as fit). Budget: 2 ms a frame.
#include "quillhaven/armor_viewer/analysis_window/analysis_window.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"

#include "headless_imgui.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;
namespace aw = quillhaven::armor_viewer::analysis_window;
using dovuzeruro::ballistics::AmmoType;

// Times one headless ImGui frame of the window over a hand-built viewer state. The fixture adds
// the compared ships first, because every shot then gets one arc per ship and one result per
// shell, each tied to its ship and shell by index. This helper makes those shells, which differ
// only in type and caliber. Both benchmarks go through the same run function and differ only in
// the window height they pass.
aw::ShellParams shell(AmmoType::Kind kind, float caliber) {
  aw::ShellParams s;
  s.name = "shell";
  s.ammo_type = AmmoType{kind, {}};
  s.caliber = caliber;
  s.he_penetration = 60;
  s.krupp = 2400;
  return s;
}

// Members are initialised in the order they are declared and destroyed in reverse, so the ImGui
// context exists before the viewer state and outlives it.
struct Fixture {
  Fixture() {
    viewer.panes.emplace(1, av::ArmorPane::create(1, {}));
    viewer.active_pane = 1;
    viewer.analysis_open = true;
    if (const auto at = quillhaven::state::dock::find_tab(viewer.analysis_dock, aw::kTrajectoryTab))
      quillhaven::state::dock::set_active(viewer.analysis_dock, *at);
    for (int s = 0; s < 3; ++s) {
      aw::PenCheckShip ship;
      ship.name = "ship_" + std::to_string(s);
      ship.display_name = "Ship " + std::to_string(s);
      // Each ship gets AP calibers 203, 253, 303 and 353, then HE calibers 152 and 202; the three
      // ships together give the 12 AP and 6 HE shells.
      for (int k = 0; k < 4; ++k) ship.shells.push_back(shell(AmmoType::Kind::AP, 203.0F + 50.0F * k));
      for (int k = 0; k < 2; ++k) ship.shells.push_back(shell(AmmoType::Kind::HE, 152.0F + 50.0F * k));
      viewer.compare_ships.push_back(std::move(ship));
    }
    av::ArmorPane& pane = viewer.panes.at(1);
    for (int a = 0; a < 10; ++a) {
      av::ShotTrajectory shot;
      shot.number = static_cast<std::uint64_t>(a);
      shot.color_slot = static_cast<std::uint32_t>(a);
      shot.range_km = 12;
      for (int p = 0; p < 20; ++p) {
        av::PlateHit hit;
        hit.zone = p % 2 == 0 ? "Citadel" : "Bow";
        hit.material = "ST";
        hit.thickness = 10.0F + static_cast<float>(p);
        // The remainder keeps the angle below 70 degrees: plate 17 gets 68, plate 18 wraps from 72
        // to 2.
        hit.angle_degrees = static_cast<float>(p * 4 % 70);
        hit.distance_behind_first = static_cast<float>(p) * 0.3F;
        shot.plates.push_back(hit);
      }
      for (std::size_t s = 0; s < viewer.compare_ships.size(); ++s) {
        const auto& ship = viewer.compare_ships[s];
        shot.arcs.push_back({{}, {12000, 450, 0.2F, 0, 14, 0, 0, 0, 0, 0, 0.1F}, s});
        // The first ship creates the shot's result set and later ships append to it, so it ends
        // with 18 entries.
        av::ArcResults& results = shot.shell_results ? *shot.shell_results : shot.shell_results.emplace();
        for (std::size_t k = 0; k < ship.shells.size(); ++k) {
          // The outcome starts empty and stays so for HE; only AP shells get a simulated path
          // below.
          av::ShotShellResult result{s, k, ship.display_name, ship.shells[k], std::nullopt, std::nullopt};
          if (ship.shells[k].ammo_type.kind == AmmoType::Kind::AP) {
            auto& outcome = result.outcome.emplace();
            outcome.fuse_armed_at = 1;
            outcome.fuse_travel_m = 4.5F;
            for (int p = 0; p < 20; ++p) {
              av::PlateOutcome plate;
              plate.outcome = av::PlateOutcome::Outcome::Penetrated;
              plate.kind = av::PlateOutcome::kNormalized;
              plate.penetration = 400;
              plate.effective_thickness = 30;
              plate.speed_before = 450.0F - static_cast<float>(p);
              // Agrees with fuse_armed_at above: the fuse arms at plate index 1 and nowhere else.
              plate.fuse_armed_here = p == 1;
              outcome.plates.push_back(plate);
            }
          }
          results.shells.push_back(std::move(result));
        }
      }
      pane.trajectories.push_back(std::move(shot));
    }
    catalog.nations = {};
  }

  qh_test::HeadlessImGui ui{1600, 4000};
  av::ArmorViewerState viewer = av::ArmorViewerState::create();
  quillhaven::armor_viewer::tab::ShipCatalog catalog;
  quillhaven::armor_viewer::MaterialNameFn material_name = [](std::string_view key) { return std::string(key); };
};

void run(benchmark::State& state, float height) {
  Fixture fixture;
  const auto draw = [&] {
    ImGui::SetNextWindowPos({0, 0});
    benchmark::DoNotOptimize(aw::show_analysis_window({fixture.viewer, fixture.material_name, &fixture.catalog}));
    // Sizing by name only works on a window that exists, so this follows the draw, and the size it
    // sets shapes the next frame.
    ImGui::SetWindowSize("Analysis###analysis_panel", {400, height});
  };
  // Untimed frames let the window come into being and settle at the requested height before
  // measuring starts.
  for (int warm = 0; warm < 3; ++warm) fixture.ui.frame(draw);
  for (auto _ : state) fixture.ui.frame(draw);
}

void BM_AnalysisWindowFirstSize(benchmark::State& state) { run(state, 420); }
BENCHMARK(BM_AnalysisWindowFirstSize)->Unit(benchmark::kMicrosecond);

void BM_AnalysisWindowEveryRowShown(benchmark::State& state) { run(state, 3990); }
BENCHMARK(BM_AnalysisWindowEveryRowShown)->Unit(benchmark::kMicrosecond);

}  // namespace
