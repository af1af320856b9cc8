// One pane frame's shot upkeep: the click tools by mode, meshes rebuilt when the camera leaves their
// distance band, and shots recomputed for a changed comparison.
#include "quillhaven/armor_viewer/analysis/pane_shots.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer::analysis;
using namespace quillhaven::armor_viewer;
using armor_common::armor_viewer_state::ArmorPane;
using armor_common::armor_viewer_state::ShotTrajectory;

// Counts how often shots are drawn and records the generation handed over with each computation,
// so redrawing and recomputing can be checked apart.
struct DrawCounter {
  int draws = 0;
  std::vector<std::uint64_t> generations;  // of the results computed
  // Both functions capture this object by pointer, so the counter has to outlive the ports made
  // from it.
  armor_common::shots::ShotPorts ports() {
    armor_common::shots::ShotPorts p;
    p.compute_results = [this](ShotTrajectory&, std::span<const armor_common::shots::PenCheckShip>,
                               std::uint64_t generation, bool) { generations.push_back(generation); };
    p.draw_trajectory = [this](viewport_3d::Viewport3d&, const ShotTrajectory&,
                               const armor_common::armor_viewer_state::TrajectoryColor&, float, float,
                               bool) -> std::optional<viewport_3d::MeshId> {
      ++draws;
      return std::nullopt;
    };
    return p;
  }
};

// Both shots were built at the current camera distance, so nothing is due for a rebuild until a
// test moves the camera.
ArmorPane pane_with_two_shots() {
  ArmorPane pane = ArmorPane::create(1, {});
  pane.viewport.camera.distance = 10;
  pane.trajectories.resize(2);
  for (auto& shot : pane.trajectories) {
    shot.built_at_distance = 10;
    shot.range_km = 10;
  }
  return pane;
}

TEST(PaneShots, MeshesFollowTheCameraOnlyOutsideTheirDistanceBand) {
  // With meshes built at distance 10 the band runs from 0.7 to 1.4 times that distance, and both
  // ends still belong to it: 7.0 and 14.0 keep the meshes, 6.9 and 14.1 rebuild them.
  const std::vector<std::pair<float, bool>> cases = {{7.0F, false}, {6.9F, true}, {14.0F, false}, {14.1F, true}};
  for (const auto& [distance, rebuilds] : cases) {
    ArmorPane pane = pane_with_two_shots();
    DrawCounter counter;
    pane.viewport.camera.distance = distance;
    EXPECT_EQ(keep_shot_meshes_readable(pane, counter.ports()), rebuilds) << distance;
    EXPECT_EQ(counter.draws, rebuilds ? 2 : 0) << distance;
    // A rebuild stores the new distance in the shot, so the next band is measured from there.
    // Otherwise the meshes would be rebuilt on each later frame.
    EXPECT_EQ(pane.trajectories[1].built_at_distance, rebuilds ? distance : 10.0F) << distance;
  }
}

TEST(PaneShots, AChangedComparisonRecomputesEveryShotOnce) {
  ArmorPane pane = pane_with_two_shots();
  DrawCounter counter;
  const auto ports = counter.ports();
  // The opacity passed in is the pane's own, so the new version number is the sole reason to
  // redraw.
  follow_comparison(pane, {}, 3, pane.marker_opacity, ports);
  EXPECT_EQ(counter.draws, 2);
  EXPECT_EQ(pane.trajectory_ships_version, 3U);
  EXPECT_EQ(counter.generations, (std::vector<std::uint64_t>{3, 3})) << "the results know their comparison";
  follow_comparison(pane, {}, 3, pane.marker_opacity, ports);
  EXPECT_EQ(counter.draws, 2) << "the same comparison again";

  pane.marker_opacity = 0.9995F;
  // The fourth argument is the opacity before the frame, compared with the pane's current one.
  // Here they differ by 0.0005, below by 0.002, which redraws both shots.
  follow_comparison(pane, {}, 3, 1.0F, ports);
  EXPECT_EQ(counter.draws, 2) << "a change within 0.001";
  pane.marker_opacity = 0.998F;
  follow_comparison(pane, {}, 3, 1.0F, ports);
  EXPECT_EQ(counter.draws, 4);

  ArmorPane without_shots = ArmorPane::create(2, {});
  follow_comparison(without_shots, {}, 5, 1.0F, ports);
  // The version is stored even when there is no shot to recompute.
  EXPECT_EQ(without_shots.trajectory_ships_version, 5U);
}

TEST(PaneShots, APrimaryClickUsesTheToolOfThePanesMode) {
  ArmorPane pane = ArmorPane::create(1, {});
  // The camera looks straight at the origin, so the pointer in the middle of the 200 by 200 view
  // meets the plate at (0, 0, 0).
  pane.viewport.camera.target = {0, 0, 0};
  pane.viewport.camera.yaw = 0;
  pane.viewport.camera.pitch = 0;
  pane.viewport.camera.distance = 20;
  // The upper edge is at 6, not 5, so the diagonal shared by the two triangles passes x = 0 at y =
  // 0.5. The ray at the origin then crosses one triangle and not the shared edge, which the count
  // of one plate below relies on.
  pane.viewport.pick_meshes[3] = {{{-5, -5, 0}, {5, -5, 0}, {5, 6, 0}, {-5, 6, 0}}, {0, 1, 2, 0, 2, 3}};
  pane.viewport.meshes[3].visible = true;
  dovuzeruro::model_export::PlateInfo plate;
  plate.zone = "Bow";
  plate.material_name = "steel";
  plate.thickness = 19;
  // The table holds one plate entry for each triangle of mesh 3, so the quad needs two.
  pane.plate_tables = {{3, {plate, plate}}};
  armor_common::shots::PenCheckShip ship;
  ship.shells.resize(1);
  ship.shells[0].ammo_type.kind = dovuzeruro::ballistics::AmmoType::Kind::HE;
  ship.shells[0].caliber = 152;
  const std::vector<armor_common::shots::PenCheckShip> ships = {ship};

  ViewportResponse response;
  response.rect = {{0, 0}, {200, 200}};
  response.pointer = viewport_3d::ScreenPoint{100, 100};
  run_click_tools(pane, response, false, ships, false, {});
  EXPECT_TRUE(pane.trajectories.empty() && !pane.splash_result) << "no click";

  response.clicked_primary = true;
  run_click_tools(pane, response, false, ships, false, {});
  EXPECT_TRUE(pane.trajectories.empty() && !pane.splash_result) << "no tool on";

  pane.trajectory_mode = true;
  run_click_tools(pane, response, false, ships, false, {});
  ASSERT_EQ(pane.trajectories.size(), 1U);
  EXPECT_EQ(pane.trajectories[0].plates.size(), 1U);
  // The third argument is the Shift state; with it the earlier shot is kept and a second one is
  // added.
  run_click_tools(pane, response, true, ships, false, {});
  EXPECT_EQ(pane.trajectories.size(), 2U) << "Shift held";

  pane.trajectory_mode = false;
  pane.splash_mode = true;
  run_click_tools(pane, response, false, ships, false, {});
  ASSERT_TRUE(pane.splash_result);
  // The cube size comes from the HE shell's caliber: 152 / 6 is about 25.33, and divided by 1000
  // about 0.0253.
  EXPECT_FLOAT_EQ(pane.splash_result->size, 152.0F / 6 / 1000);
  EXPECT_EQ(pane.trajectories.size(), 2U);

  // The click flag is still set, so the missing position alone has to stop the tool. The old
  // result is cleared first, since it would hide whether a new one was made.
  response.pointer.reset();
  pane.splash_result.reset();
  run_click_tools(pane, response, false, ships, false, {});
  EXPECT_FALSE(pane.splash_result) << "no pointer position";
}

}  // namespace
