// The overlays of the armor viewer's click tools in the whole program, in a real window (llvmpipe under
// Xvfb) on the sample installation: a click in trajectory mode draws the shot's ribbons and markers, a
// click in splash mode the splash cube with the armor it reaches, and the splash boxes shown come with
// their labels. Writes PNGs.
#include "quillhaven/armor_viewer/pane_scene.hpp"
#include "quillhaven/armor_viewer/pane_view.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"

#include "../support/armor_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;
namespace aw = quillhaven::armor_viewer;
namespace bl = dovuzeruro::ballistics;

class ArmorOverlaysWindow : public qh_test::ArmorWindow {
 protected:
  // Drawn indices of the mesh, 0 when the viewport does not hold it.
  static std::uint32_t drawn(const av::ArmorPane& pane, std::optional<quillhaven::viewport_3d::MeshId> id) {
    if (!id) return 0;
    const auto it = pane.viewport.meshes.find(*id);
    return it == pane.viewport.meshes.end() || !it->second.visible ? 0 : it->second.index_count;
  }
};

TEST_F(ArmorOverlaysWindow, ShotsAndSplashTestsAreDrawnOnASampleShip) {
  ASSERT_NO_FATAL_FAILURE(open_armor_viewer());
  auto& viewer = armor_viewer();

  // A sample ship with a model, compared against sample ships with an HE or SAP shell among theirs.
  const std::string key = first_ship_with_model();
  compare_ships_with_shells();
  ASSERT_FALSE(key.empty());
  ASSERT_FALSE(viewer.compare_ships.empty()) << "no sample ship with main-battery shells";
  ASSERT_TRUE(view_ship(key));
  av::ArmorPane& pane = active_pane();
  draw(3);

  // Trajectory mode: the click's shot is drawn as one overlay mesh, kept over a rebuild of the scene. The
  // plate is looked for with the mode on, as its controls may take another row of the strip.
  pane.trajectory_mode = true;
  play_pointer();
  const std::optional<ImVec2> over_plate = find_plate(pane, 4, 20, 4, 12);
  ASSERT_TRUE(over_plate) << "no plate under any point of the window";
  click(*over_plate);
  ASSERT_EQ(pane.trajectories.size(), 1U);
  ASSERT_FALSE(pane.trajectories[0].plates.empty());
  const auto first_mesh = pane.trajectories[0].mesh;
  EXPECT_GT(drawn(pane, first_mesh), 0U) << "the shot is drawn";
  EXPECT_TRUE(pane.viewport.meshes.at(*first_mesh).world_space);
  point(ImVec2(2, 2), false);
  save(draw(4), "armor_overlays_trajectory.png");
  // The wheel brings the camera closer: the overlay is built again at the new distance, narrower.
  const float framed = pane.viewport.camera.distance;
  point(*over_plate, false);
  wheel = 1;
  EXPECT_TRUE(until([&] { return pane.viewport.camera.distance < framed * 0.6F; }));
  wheel = 0;
  save(draw(4), "armor_overlays_trajectory_close.png");
  EXPECT_NE(pane.trajectories[0].mesh, first_mesh);
  EXPECT_GT(drawn(pane, pane.trajectories[0].mesh), 0U);
  EXPECT_EQ(drawn(pane, first_mesh), 0U) << "the overlay built for the old distance is gone";
  // Close by the plate the shot entered: its markers and stubs.
  pane.viewport.camera.target = pane.trajectories[0].plates.front().position;
  wheel = 1;
  EXPECT_TRUE(until([&] { return pane.viewport.camera.distance < 6; }));
  wheel = 0;
  point(ImVec2(2, 2), false);
  save(draw(4), "armor_overlays_trajectory_plate.png");
  pane.viewport.camera.target = {};

  // Splash mode: the cube, and the armor it reaches when a compared ship has an HE or SAP shell.
  pane.trajectory_mode = false;
  pane.splash_mode = true;
  const std::optional<ImVec2> splash_at = find_plate(pane, 4, 20, 4, 12);
  ASSERT_TRUE(splash_at) << "no plate under any point of the window in splash mode";
  click(*splash_at);
  ASSERT_TRUE(pane.splash_result);
  ASSERT_FALSE(pane.splash_meshes.empty());
  EXPECT_EQ(drawn(pane, pane.splash_meshes[0]), 72U) << "the splash cube's twelve ribbons";
  const bool splash_shell = std::ranges::any_of(viewer.compare_ships, [](const auto& ship) {
    return std::ranges::any_of(ship.shells, [](const bl::ShellParams& s) {
      return s.ammo_type.kind == bl::AmmoType::Kind::HE || s.ammo_type.kind == bl::AmmoType::Kind::CS;
    });
  });
  EXPECT_EQ(pane.splash_result->size > 0, splash_shell);
  if (pane.splash_result->hits) {
    EXPECT_EQ(pane.splash_meshes.size(), pane.splash_result->hits->vertices.empty() ? 1U : 2U);
    EXPECT_EQ(pane.splash_result->hits->indices.size(), 3 * pane.splash_result->hits->triangles_in_volume);
  }
  point(ImVec2(2, 2), false);
  save(draw(4), "armor_overlays_splash.png");
  // Right by the clicked point, where the splash cube of a few centimetres can be seen.
  const auto framed_view = pane.viewport.camera;
  pane.viewport.camera.target = pane.splash_result->point;
  pane.viewport.camera.distance = 0.25F;
  pane.viewport.camera.near = 0.01F;
  pane.viewport.needs_redraw = true;
  save(draw(3), "armor_overlays_splash_cube.png");
  pane.viewport.camera = framed_view;
  pane.viewport.needs_redraw = true;

  // Every splash box shown: one mesh of wireframes and a label per box.
  ASSERT_TRUE(pane.loaded->splash) << "the sample ship has splash boxes";
  for (const auto& box : pane.loaded->splash->boxes) pane.splash_box_visibility[box.name] = true;
  pane.show_splash_boxes = true;
  aw::refresh_splash_boxes(pane, nullptr);
  ASSERT_EQ(pane.splash_box_meshes.size(), 1U);
  EXPECT_EQ(drawn(pane, pane.splash_box_meshes[0]), 72U * pane.loaded->splash->boxes.size());
  EXPECT_EQ(pane.splash_box_labels.size(), pane.loaded->splash->boxes.size());
  save(draw(4), "armor_overlays_splash_boxes.png");

  // The camera rings of the ship's artillery camera, with their captions, after a scene rebuild that
  // keeps the splash boxes.
  pane.show_splash_boxes = false;
  pane.show_camera_rings = true;
  aw::GpuPaneScene scene([this] { return app->state->viewport_3d_renderer; });
  scene.draw_overlays(pane);
  EXPECT_TRUE(pane.splash_box_meshes.empty());
  const bool has_camera =
      std::ranges::any_of(pane.loaded->cameras, [&](const auto& c) { return c.first == pane.weapon_group; });
  EXPECT_EQ(pane.camera_rings.empty(), !has_camera);
  save(draw(4), "armor_overlays_camera_rings.png");
  point(std::nullopt, false);
}

}  // namespace
