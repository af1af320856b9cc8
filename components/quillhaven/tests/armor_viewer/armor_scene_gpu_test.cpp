// The armor scene of the sample installation's ships put into a real viewport (llvmpipe under Xvfb):
// armor coloured by thickness, plate edges, the waterline, camera rings and the ship centre, drawn by
// render_viewport_3d and written as PNGs; and a rebuild that replaces the whole scene.
#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/armor_viewer/armor_scene.hpp"
#include "quillhaven/viewport_3d/camera.hpp"
#include "quillhaven/viewport_3d/mesh_upload.hpp"
#include "quillhaven/viewport_3d/picking.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer;
namespace mx = dovuzeruro::model_export;
namespace gp = dovuzeruro::game_params;
namespace vp = quillhaven::viewport_3d;

// The window and renderer are shared by the whole suite, because the renderer's GL objects need
// the context that the window opens. Tests therefore run with whatever GL state an earlier one
// left.
class ArmorSceneGpu : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    app::shell::WindowOptions options;
    options.width = 900;
    options.height = 600;
    auto opened = app::shell::Window::open(options);
    // A failed assertion returns from this function at once, so without a window no renderer is
    // created.
    ASSERT_TRUE(opened) << opened.error();
    window = std::move(*opened);
    renderer = vp::Viewport3dRenderer::create();
  }
  static void TearDownTestSuite() {
    // The renderer goes first, while the window and its context still exist; the reverse order
    // would release GL objects without a context.
    renderer.reset();
    window.reset();
  }
  // glGetError reports an error recorded earlier, so a bad GL call anywhere in a test fails it
  // here, though without naming the call.
  void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

  static inline std::unique_ptr<app::shell::Window> window;
  static inline std::shared_ptr<vp::Viewport3dRenderer> renderer;
};

// The box from min to max covers the hull vertices after their mounts are applied; the armor does
// not widen it.
struct LoadedShip {
  std::string name;
  std::vector<mx::HullMesh> hull;
  std::vector<mx::InteractiveArmorMesh> armor;
  vp::Vec3 min{}, max{};
};

// The transform is a column-major 4 x 4 matrix with the translation in m[12] to m[14]. An identity
// matrix with m[13] = 10 takes (1, 0, 0) to (1, 10, 0). A mesh without a mount is already in ship
// space and passes through unchanged.
vp::Vec3 placed(const std::optional<mx::MountInfo>& mount, const vp::Vec3& p) {
  if (!mount) return p;
  const auto& m = mount->transform;
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// Failing to find a build, open it or load its assets gives an empty list, which the test then
// reports. A single vehicle that fails to load is skipped, so the other ships are still tested.
std::vector<LoadedShip> sample_ships() {
  std::vector<LoadedShip> out;
  const auto& root = qh_test_paths::sample_dir();
  const auto builds = dovuzeruro::data::find_game_builds(root);
  if (!builds || builds->empty()) return out;
  const auto vfs = dovuzeruro::data::build_game_vfs(root, builds->back(), false);
  if (!vfs) return out;
  auto provider = gp::GameMetadataProvider::from_vfs(*vfs);
  if (!provider) return out;
  const auto assets = mx::load_assets_bin(*vfs, *provider);
  if (!assets) return out;
  for (const gp::SharedParam& param : (*provider)->params()) {
    const auto* vehicle = std::get_if<gp::Vehicle>(&param->data);
    if (vehicle == nullptr || !vehicle->model_path) continue;
    const auto model = mx::load_ship_model(**assets, *vehicle, {});
    if (!model) continue;
    auto hull = mx::build_hull_meshes(*model);
    auto armor = mx::build_interactive_armor(*model);
    if (!hull || !armor) continue;
    // The box starts inside out, min huge and max hugely negative, so the first hull vertex
    // replaces both.
    LoadedShip ship{
        model->names.ship_dir, std::move(*hull), std::move(*armor), {1e9F, 1e9F, 1e9F}, {-1e9F, -1e9F, -1e9F}};
    for (const mx::HullMesh& mesh : ship.hull) {
      for (const auto& p : mesh.positions) {
        // Measured after placing, so a mounted part counts where it stands on the ship and not
        // around its own origin.
        const vp::Vec3 q = placed(mesh.mount, p);
        for (int k = 0; k < 3; ++k) {
          ship.min[k] = std::min(ship.min[k], q[k]);
          ship.max[k] = std::max(ship.max[k], q[k]);
        }
      }
    }
    out.push_back(std::move(ship));
  }
  return out;
}

// The hull as plain lit meshes in a light grey, see-through.
void upload_hull(vp::Viewport3d& viewport, const LoadedShip& ship) {
  for (const mx::HullMesh& mesh : ship.hull) {
    std::vector<vp::Vec3> positions;
    for (const auto& p : mesh.positions) positions.push_back(placed(mesh.mount, p));
    const auto vertices =
        vp::triangle_vertices({positions, {}, mesh.uvs, {}, mesh.indices}, vp::Vec4{0.8F, 0.8F, 0.82F, 0.25F});
    // The triangle list was already expanded through mesh.indices above, so the vertices are drawn
    // in their own order, 0, 1, 2 and so on.
    std::vector<std::uint32_t> indices(vertices.size());
    std::iota(indices.begin(), indices.end(), 0U);
    // Unpickable keeps the hull out of pick_meshes, whose size the test compares with the armor
    // pieces. Without depth writes the see-through hull cannot block the armor behind it.
    const vp::MeshId id = vp::add_unpickable_mesh(viewport, vertices, indices, vp::RenderLayer::NoDepthWrite);
    viewport.meshes[id].lit = true;
  }
}

void save(vp::Viewport3d& viewport, const std::filesystem::path& path) {
  auto pixels = viewport.target->read_pixels();
  const std::size_t row = static_cast<std::size_t>(viewport.width) * 4;
  // OpenGL reads the bottom row first and a PNG starts at the top, so rows are swapped end for
  // end. With 500 rows, 0 trades with 499 and 249 with 250; stopping at half the height keeps them
  // from being swapped back.
  for (std::uint32_t y = 0; y < viewport.height / 2; ++y) {
    std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(y * row),
                     pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                     pixels.begin() + static_cast<std::ptrdiff_t>((viewport.height - 1 - y) * row));
  }
  std::filesystem::create_directories(path.parent_path());
  std::string error;
  EXPECT_TRUE(
      app::shell::save_png({static_cast<int>(viewport.width), static_cast<int>(viewport.height), pixels}, path, error))
      << error;
}

TEST_F(ArmorSceneGpu, SampleShipsShowTheirArmorEdgesAndOverlays) {
  const std::vector<LoadedShip> ships = sample_ships();
  ASSERT_FALSE(ships.empty()) << "no ship with geometry in " << qh_test_paths::sample_dir();
  for (const LoadedShip& ship : ships) {
    SCOPED_TRACE(ship.name);
    // Ships lie along z, and the ring sizes below are fractions of this length, so they suit a
    // ship of any size.
    const float length = ship.max[2] - ship.min[2];
    gp::CameraTrajectory trajectory;
    trajectory.tags = "T";
    trajectory.pos_center = {{{0, 1, 0}, {0, 2, 0}}};
    trajectory.semi_axes = {{{0.3F * length, 0.4F * length}, {0.5F * length, 0.6F * length}}};
    // The outer ellipse doubles the rings: current FOV, FOV minimum and FOV maximum, for inner and
    // outer, make the 6 expected below.
    trajectory.outer =
        gp::Trajectory{{{{0, 3, 0}, {0, 4, 0}}}, {{{0.7F * length, 0.8F * length}, {0.9F * length, length}}}, false};
    const std::vector<CameraConfig> cameras = {{"Artillery", trajectory}};
    ArmorSceneShip input;
    input.armor_meshes = ship.armor;
    input.cameras = cameras;
    input.bounds_min = ship.min;
    input.bounds_max = ship.max;
    ArmorSceneOptions options;
    options.show_gaps = true;
    options.show_ship_center = true;
    options.show_camera_rings = true;
    options.weapon_group = "Artillery";
    options.camera_fov = 0.5F;
    const ArmorScene scene = build_armor_scene(input, options, {});
    ASSERT_FALSE(scene.armor.empty());
    EXPECT_FALSE(scene.plate_edges.empty());

    vp::Viewport3d viewport;
    const InstalledScene installed =
        install_armor_scene(viewport, scene, [&](vp::Viewport3d& v) { upload_hull(v, ship); });
    ASSERT_EQ(installed.plate_tables.size(), scene.armor.size());
    EXPECT_EQ(installed.camera_rings.size(), 6U);
    EXPECT_EQ(installed.camera_ring_meshes.size(), 6U);
    EXPECT_EQ(installed.ship_center_meshes.size(), 1U);
    EXPECT_EQ(viewport.pick_meshes.size(), scene.armor.size()) << "only armor is pickable";
    vp::frame_camera(viewport.camera, {ship.min, ship.max});

    ASSERT_TRUE(vp::render_viewport_3d(viewport, *renderer, 800, 500));
    const auto dir = qh_test_paths::binary_dir() / "armor-scene" / ship.name;
    save(viewport, dir / "scene_three_quarter.png");
    // A pick at the screen point of the hull armor's middle lands on armor whose table leads to a plate.
    vp::Vec3 lo = viewport.pick_meshes.begin()->second.positions.front(), hi = lo;
    // Widens the box over the first armor mesh; its centre is the point aimed at.
    for (const vp::Vec3& p : ship.armor.front().positions) {
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
    // The same 800 x 500 as the rendered image, used for both projecting and picking, so the
    // screen point means the same place in each.
    const vp::ScreenRect rect{{0, 0}, {800, 500}};
    const auto middle =
        vp::project_to_screen(viewport.camera, {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2}, rect);
    ASSERT_TRUE(middle);
    const auto hit = vp::pick_viewport_hit(viewport, *middle, rect);
    ASSERT_TRUE(hit) << "the ship's middle has armor";
    // The hit names an uploaded mesh and a triangle within it; the plate table turns that pair
    // back into a record of the source armor.
    const PlateInfo* plate = plate_at(installed.plate_tables, ship.armor, hit->mesh, hit->triangle);
    ASSERT_NE(plate, nullptr);
    EXPECT_FALSE(plate->zone.empty());

    // From the side, slightly above: the waterline is a plane at y = 0.
    viewport.camera.yaw = 1.5707964F;
    viewport.camera.pitch = 0.15F;
    // The camera fields were written directly, so the redraw is requested by hand.
    viewport.needs_redraw = true;
    ASSERT_TRUE(vp::render_viewport_3d(viewport, *renderer, 800, 500));
    save(viewport, dir / "scene_side.png");

    // Rebuilding replaces everything under new ids.
    const vp::MeshId before = viewport.next_mesh_id;
    // An equal count after the rebuild shows that the old meshes were removed; a rebuild that
    // merely added would leave more.
    const std::size_t meshes = viewport.meshes.size();
    const InstalledScene again = install_armor_scene(viewport, scene, [&](vp::Viewport3d& v) { upload_hull(v, ship); });
    EXPECT_EQ(viewport.meshes.size(), meshes);
    EXPECT_GE(again.plate_tables.front().mesh_id, before);
    EXPECT_EQ(again.camera_rings.size(), 6U);
  }
}

}  // namespace
