// The overlays of the armor viewer's click tools in the whole program, in a real window (llvmpipe under
// Xvfb) on the sample installation: a click in trajectory mode draws the shot's ribbons and markers, a
// click in splash mode the splash cube with the armor it reaches, and the splash boxes shown come with
// their labels. Writes PNGs.
#include "dovuzeruro/game_params/provider.hpp"
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/armor_viewer/pane_scene.hpp"
#include "quillhaven/armor_viewer/pane_view.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/state/palette/palette.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"

#include "../support/program_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>

namespace {

namespace av = quillhaven::armor_viewer_state;
namespace aw = quillhaven::armor_viewer;
namespace bl = dovuzeruro::ballistics;

class ArmorOverlaysWindow : public qh_test::ProgramWindow {
 protected:
  void point(std::optional<ImVec2> at, bool down) {
    pointer = at;
    pressed = down;
  }
  void play_pointer() {
    screen->set_frame_hooks(
        [this] {
          if (!pointer) return;
          ImGuiIO& io = ImGui::GetIO();
          io.MousePos = *pointer;
          io.MouseDown[0] = pressed;
          io.MouseWheel = wheel;
          io.MouseDoubleClickTime = 0.0F;  // quick clicks stay single clicks, which never frame the ship
        },
        nullptr);
  }
  void click(ImVec2 at) {
    point(at, false);
    draw(2);
    point(at, true);
    draw(1);
    point(at, false);
    draw(2);
  }
  // Drawn indices of the mesh, 0 when the viewport does not hold it.
  static std::uint32_t drawn(const av::ArmorPane& pane, std::optional<quillhaven::viewport_3d::MeshId> id) {
    if (!id) return 0;
    const auto it = pane.viewport.meshes.find(*id);
    return it == pane.viewport.meshes.end() || !it->second.visible ? 0 : it->second.index_count;
  }
  std::optional<ImVec2> pointer;
  bool pressed = false;
  float wheel = 0;
};

TEST_F(ArmorOverlaysWindow, ShotsAndSplashTestsAreDrawnOnASampleShip) {
  app->build_viewport_3d_renderer = [] { return quillhaven::viewport_3d::Viewport3dRenderer::create(); };
  ASSERT_TRUE(until([&] { return game_data_loaded(); }));
  using Action = quillhaven::command_palette::PaletteAction;
  using Tab = quillhaven::command_palette::AppTab;
  app->handle_menu_action({Action::GoToTab{Tab::ArmorViewer}});
  auto& viewer = av::armor_viewer_of(*app->state);
  ASSERT_TRUE(until([&] { return std::holds_alternative<av::AssetsLoaded>(viewer.assets); }));
  const auto& assets = std::get<av::AssetsLoaded>(viewer.assets).assets;

  // A sample ship with a model, compared against sample ships with an HE or SAP shell among theirs.
  std::string key;
  for (const auto& nation : viewer.ship_catalog->nations) {
    for (const auto& group : nation.classes) {
      for (const auto& ship : group.ships) {
        const auto vehicle = av::vehicle_by_index(*assets, ship.identifier);
        if (key.empty() && vehicle && vehicle->model_path) key = ship.identifier;
        const auto param = assets->provider->game_param_by_index(ship.identifier);
        if (!param || viewer.compare_ships.size() >= 2) continue;
        auto entry = quillhaven_viewmodel::armor::pen_check_ship(*assets->provider, (*param)->name);
        if (entry && !entry->shells.empty()) viewer.compare_ships.push_back(std::move(*entry));
      }
    }
  }
  ASSERT_FALSE(key.empty());
  ASSERT_FALSE(viewer.compare_ships.empty()) << "no sample ship with main-battery shells";
  ++viewer.compare_version;
  app->handle_menu_action({Action::ViewArmorForShip{key}});
  ASSERT_TRUE(until([&] {
    const av::ArmorPane* pane = viewer.pane(viewer.active_pane);
    return pane != nullptr && pane->loaded.has_value();
  }));
  av::ArmorPane& pane = *viewer.pane(viewer.active_pane);
  draw(3);

  play_pointer();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  std::optional<ImVec2> over_plate;
  for (int y = 4; y < 12 && !over_plate; ++y) {
    for (int x = 4; x < 20 && !over_plate; ++x) {
      point(ImVec2(display.x * static_cast<float>(x) / 24, display.y * static_cast<float>(y) / 16), false);
      pane.hovered_plate.reset();
      draw(1);
      if (pane.hovered_plate) over_plate = pointer;
    }
  }
  ASSERT_TRUE(over_plate) << "no plate under any point of the window";

  // Trajectory mode: the click's shot is drawn as one overlay mesh, kept over a rebuild of the scene.
  pane.trajectory_mode = true;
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
  click(*over_plate);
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
