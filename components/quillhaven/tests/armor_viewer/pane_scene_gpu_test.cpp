// A pane's scene rebuilt from its loaded ship and options into its viewport (llvmpipe under Xvfb).
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/armor_viewer/pane_scene.hpp"
#include "quillhaven/viewport_3d/picking.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer;
using namespace quillhaven::state::armor_viewer;
namespace mx = dovuzeruro::model_export;
namespace gp = dovuzeruro::game_params;
using armor_common::armor_viewer_state::ArmorPane;
using armor_common::armor_viewer_state::LoadedArmorShip;

// One window, and so one GL context, serves the whole suite: the tests share its GL state but each
// builds its own pane.
class PaneSceneGpu : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto opened = app::shell::Window::open({});
    ASSERT_TRUE(opened) << opened.error();
    window = std::move(*opened);
  }
  // Destroying the window here keeps its destructor out of the static destruction at program exit.
  static void TearDownTestSuite() { window.reset(); }
  // glGetError hands back a recorded error and clears it, so checking after each test pins a GL
  // error on the test that caused it.
  void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
  static inline std::unique_ptr<app::shell::Window> window;
};

// Two plates side by side, each a quad of two triangles, and one camera.
LoadedArmorShip ship() {
  LoadedArmorShip loaded;
  mx::InteractiveArmorMesh mesh;
  for (const float x : {0.0F, 1.0F}) {
    // Each quad brings its own four vertices, so the second one's indices start at 4: 4, 5, 6 and
    // 4, 6, 7.
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    mesh.positions.insert(mesh.positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 0, 1}, {x, 0, 1}});
    mesh.normals.insert(mesh.normals.end(), 4, {0, 1, 0});
    mesh.colors.insert(mesh.colors.end(), 4, {1, 0, 0, 1});
    mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    mx::PlateInfo plate;
    plate.zone = "Cit";
    plate.material_name = "steel";
    plate.thickness = x == 0 ? 100.0F : 50.0F;
    // A plate record is stored per triangle, not per quad, because a pick returns a triangle
    // number that indexes this list directly.
    mesh.plates.insert(mesh.plates.end(), 2, plate);
  }
  loaded.armor_meshes = {mesh};
  loaded.bounds_min = {0, -1, 0};
  loaded.bounds_max = {2, 1, 1};
  gp::CameraTrajectory trajectory;
  trajectory.pos_center = {{{0, 1, 0}, {0, 2, 0}}};
  trajectory.semi_axes = {{{3, 2}, {4, 3}}};
  loaded.cameras = {{"Artillery", trajectory}};
  return loaded;
}

TEST_F(PaneSceneGpu, RebuildsTheWholeSceneFromThePane) {
  const LoadedArmorShip loaded = ship();
  ArmorPane pane = ArmorPane::create(1, {});
  pane.show_camera_rings = true;
  pane.show_ship_center = true;
  pane.show_gaps = true;
  // A highlight left from an earlier scene: mesh 77 is not in this viewport, and the rebuild has
  // to drop the stale id.
  pane.hover_highlight = std::pair{PlateKey{"Cit", "steel", 1000}, MeshId{77}};
  int hull_uploads = 0;
  build_overlay_lines(pane, loaded, [&](ArmorPane& p) {
    ++hull_uploads;
    EXPECT_EQ(&p, &pane);
  });
  EXPECT_EQ(hull_uploads, 1);
  ASSERT_EQ(pane.plate_tables.size(), 1U);
  // Four triangles give four records. Index 2 is the first triangle of the second quad, hence the
  // thickness of 50 below.
  ASSERT_EQ(pane.plate_tables[0].second.size(), 4U);
  EXPECT_EQ(pane.plate_tables[0].second[2].thickness, 50.0F);
  EXPECT_FALSE(pane.hover_highlight);
  EXPECT_EQ(pane.camera_rings.size(), 3U) << "no outer ellipse: the three inner rings";
  EXPECT_EQ(pane.camera_ring_meshes.size(), 3U);
  EXPECT_EQ(pane.ship_center_meshes.size(), 1U);
  // Each quad has four edges. The two that meet at x = 1 coincide and are not open, although the
  // quads share no vertices: 4 + 4 - 2 = 6.
  EXPECT_EQ(pane.gap_edge_count, 6U) << "every open edge of a lone 2 x 1 plate is apart from the others";
  EXPECT_TRUE(pane.viewport.needs_redraw);

  // The pick under the first plate leads to its record.
  pane.viewport.camera.target = {0.5F, 0, 0.5F};
  // The rectangle's centre looks straight at the target, the middle of the first quad. That point
  // lies on the quad's diagonal, so either triangle 0 or 1 may be hit; both carry the thickness
  // 100.
  pane.viewport.camera.pitch = 1.2F;
  const viewport_3d::ScreenRect rect{{0, 0}, {200, 200}};
  const auto hit = viewport_3d::pick_viewport_hit(pane.viewport, rect.centre(), rect);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->mesh, pane.plate_tables[0].first);
  EXPECT_EQ(pane.plate_tables[0].second.at(hit->triangle).thickness, 100.0F);

  // Hiding the second plate and rebuilding: new ids, two triangles, rings not doubled.
  const MeshId first_armor = pane.plate_tables[0].first;
  // The key holds the thickness in tenths: 500 names the plate of 50.0.
  pane.plate_visibility[PlateKey{"Cit", "steel", 500}] = false;
  build_overlay_lines(pane, loaded, nullptr);
  ASSERT_EQ(pane.plate_tables.size(), 1U);
  // Ids keep growing over a rebuild, so an id kept from the old scene cannot name a new mesh by
  // accident.
  EXPECT_GT(pane.plate_tables[0].first, first_armor);
  EXPECT_EQ(pane.plate_tables[0].second.size(), 2U);
  EXPECT_EQ(pane.camera_rings.size(), 3U);
  EXPECT_FALSE(pane.viewport.meshes.contains(first_armor));
}

TEST_F(PaneSceneGpu, HighlightFollowsTheFrameRequest) {
  const LoadedArmorShip loaded = ship();
  ArmorPane pane = ArmorPane::create(1, {});
  build_overlay_lines(pane, loaded, nullptr);
  sync_pane_highlight(pane, loaded, HighlightTarget{ZoneHighlight{"Cit"}});
  ASSERT_TRUE(pane.highlight);
  // Both plates belong to the zone, so its highlight covers four triangles of three indices each.
  EXPECT_EQ(pane.viewport.meshes.at(pane.highlight->second).index_count, 12U);
  // A rebuild forgets it, and the next request builds it again.
  build_overlay_lines(pane, loaded, nullptr);
  EXPECT_FALSE(pane.highlight);
  sync_pane_highlight(pane, loaded, HighlightTarget{ZoneHighlight{"Cit"}});
  EXPECT_TRUE(pane.highlight);
  // A frame that requests no highlight removes the one shown.
  sync_pane_highlight(pane, loaded, std::nullopt);
  EXPECT_FALSE(pane.highlight);
}

TEST_F(PaneSceneGpu, SplashBoxesShownAreRebuiltWithTheScene) {
  LoadedArmorShip loaded = ship();
  loaded.splash.emplace();
  // A box is its name, its lowest corner and its highest corner.
  loaded.splash->boxes = {{"Hull_SB_cit_1", {0, 0, 0}, {1, 1, 1}},
                          {"Hull_SB_bow", {1, 0, 0}, {2, 2, 1}},
                          {"Hull_SB_ss", {0, 1, 0}, {1, 2, 1}}};
  ArmorPane pane = ArmorPane::create(1, {});
  pane.splash_box_visibility = {{"Hull_SB_cit_1", true}, {"Hull_SB_bow", true}, {"Hull_SB_ss", false}};
  build_overlay_lines(pane, loaded, nullptr);
  EXPECT_TRUE(pane.splash_box_meshes.empty()) << "the toggle is off";

  pane.show_splash_boxes = true;
  build_overlay_lines(pane, loaded, nullptr);
  ASSERT_EQ(pane.splash_box_meshes.size(), 1U) << "the boxes shown, as one mesh";
  // A wireframe takes 72 indices, six for each of its twelve edges; two boxes shown make 144.
  EXPECT_EQ(pane.viewport.meshes.at(pane.splash_box_meshes[0]).index_count, 144U);
  ASSERT_EQ(pane.splash_box_labels.size(), 2U);
  EXPECT_EQ(pane.splash_box_labels[1].first, "Hull_SB_bow");
  // The label sits at the middle of the box's top face: x (1 + 2) / 2, the highest y of 2, z (0 +
  // 1) / 2.
  EXPECT_EQ(pane.splash_box_labels[1].second, (Vec3{1.5F, 2, 0.5F}));

  // Hiding every box takes the mesh and labels away; the pane's own ship is used without a new one.
  pane.loaded = loaded;
  const MeshId shown = pane.splash_box_meshes[0];
  // A box whose name is missing from the map counts as hidden, so clearing the map hides them all.
  pane.splash_box_visibility.clear();
  refresh_splash_boxes(pane, nullptr);
  EXPECT_TRUE(pane.splash_box_meshes.empty());
  EXPECT_TRUE(pane.splash_box_labels.empty());
  EXPECT_FALSE(pane.viewport.meshes.contains(shown));
  pane.splash_box_visibility["Hull_SB_ss"] = true;
  refresh_splash_boxes(pane, nullptr);
  EXPECT_EQ(pane.splash_box_labels.size(), 1U);
}

TEST_F(PaneSceneGpu, ShotOverlayIsOneOverlayMeshWithTheWorldSpaceFlag) {
  ArmorPane pane = ArmorPane::create(1, {});
  armor_common::armor_viewer_state::ShotTrajectory shot;
  shot.direction = {0, 0, -1};
  // The empty result is the only sign that nothing was uploaded, so callers must check the id
  // before looking the mesh up.
  EXPECT_FALSE(draw_shot_trajectory(pane.viewport, shot, {}, 100, 1, true)) << "no plates, nothing drawn";
  shot.plates.push_back({"Cit", "steel", {0, 0, 0}, 25, 10, 0});
  shot.plates.push_back({"Cit", "steel", {0, 0, -1}, 25, 50, 1});
  shot.first_stop = 7;  // past the plates: no stop among them
  const auto id =
      draw_shot_trajectory(pane.viewport, shot, armor_common::armor_viewer_state::trajectory_color(1), 100, 1, false);
  ASSERT_TRUE(id);
  const auto& mesh = pane.viewport.meshes.at(*id);
  EXPECT_EQ(mesh.layer, viewport_3d::RenderLayer::Overlay);
  // The flag follows the call's last argument, which was false here.
  EXPECT_FALSE(mesh.world_space);
  // Two plates give three line pieces of 12 indices and two markers of 24, 84 in total. A
  // first_stop beyond the plates must not shorten this.
  EXPECT_EQ(mesh.index_count, 12U + 24 + 12 + 24 + 12) << "entry stub, two markers, the segment between, exit stub";
  // The overlay stays out of picking, so a shot drawn over the armor does not catch the clicks
  // meant for the plates behind it.
  EXPECT_FALSE(pane.viewport.pick_meshes.contains(*id));
}

}  // namespace
