// The highlight overlays kept in step with the request in a real viewport.
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/armor_viewer/highlight.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer;
using namespace quillhaven::state::armor_viewer;
namespace mx = dovuzeruro::model_export;

// One window, and the GL context the viewports draw with, is shared by the whole suite, while
// every test makes its own viewport. Mesh ids and the redraw flag therefore start fresh in each
// test.
class HighlightGpu : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // ASSERT_TRUE returns from this function on failure, so the result is not dereferenced and the
    // window stays null.
    auto opened = app::shell::Window::open({});
    ASSERT_TRUE(opened) << opened.error();
    window = std::move(*opened);
  }
  // Closing the window here ends it before static destruction, where the order against other
  // globals would be hard to rely on.
  static void TearDownTestSuite() { window.reset(); }
  // The GL error flag outlives the call that raised it; reading it after each test charges an
  // error to the test that caused it.
  void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
  static inline std::unique_ptr<app::shell::Window> window;
};

// Two plates of one zone and material, one triangle each, that differ in thickness alone: 100 mm
// gives the key 1000 and 50 mm the key 500, as keys count tenths of a millimetre.
std::vector<mx::InteractiveArmorMesh> armor() {
  mx::InteractiveArmorMesh mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {2, 0, 0}, {3, 0, 0}, {2, 0, 1}};
  mesh.normals.assign(6, {0, 1, 0});
  mesh.indices = {0, 1, 2, 3, 4, 5};
  mx::PlateInfo a;
  a.zone = "Cit";
  a.material_name = "steel";
  a.thickness = 100;
  mx::PlateInfo b = a;
  b.thickness = 50;
  mesh.plates = {a, b};
  return {mesh};
}

TEST_F(HighlightGpu, FollowsTheRequestAndBuildsOnlyOnChange) {
  const auto meshes = armor();
  const HighlightSource source{meshes, {}, {}};
  viewport_3d::Viewport3d viewport;
  std::optional<ShownHighlight> shown;

  sync_highlight(shown, viewport, source, std::nullopt, {});
  EXPECT_FALSE(shown);
  EXPECT_EQ(viewport.next_mesh_id, 0U) << "none to none does nothing";

  const HighlightTarget plate = PlateKey{"Cit", "steel", 1000};
  sync_highlight(shown, viewport, source, plate, {});
  ASSERT_TRUE(shown);
  const MeshId first = shown->second;
  // Three indices are one triangle: the 50 mm plate shares zone and material but not the key.
  EXPECT_EQ(viewport.meshes.at(first).index_count, 3U);
  EXPECT_EQ(viewport.meshes.at(first).layer, viewport_3d::RenderLayer::Overlay);
  EXPECT_TRUE(viewport.pick_meshes.empty()) << "highlights are never pickable";

  // Cleared by hand, so that a later true can come from nowhere but the next call.
  viewport.needs_redraw = false;
  sync_highlight(shown, viewport, source, plate, {});
  EXPECT_EQ(shown->second, first);
  EXPECT_FALSE(viewport.needs_redraw) << "an unchanged request costs one comparison";

  // Another target replaces the mesh, even an empty one; then none removes it.
  sync_highlight(shown, viewport, source, HighlightTarget{ZoneHighlight{"Stern"}}, {});
  EXPECT_FALSE(viewport.meshes.contains(first));
  ASSERT_TRUE(shown);
  // A target that matches nothing still leaves an entry, with an empty mesh behind it; shown is
  // unset only when there is no request.
  EXPECT_EQ(viewport.meshes.at(shown->second).index_count, 0U);
  viewport.needs_redraw = false;
  sync_highlight(shown, viewport, source, std::nullopt, {});
  EXPECT_FALSE(shown);
  EXPECT_TRUE(viewport.needs_redraw);
  EXPECT_TRUE(viewport.meshes.empty());
}

TEST_F(HighlightGpu, HoverFollowsTheHoveredPlate) {
  const auto meshes = armor();
  viewport_3d::Viewport3d viewport;
  std::optional<HoverHighlight> hover;
  sync_hover_highlight(hover, viewport, meshes, true, PlateKey{"Cit", "steel", 500}, {});
  ASSERT_TRUE(hover);
  // The id identifies the build: the same id after a call means the mesh was kept, a different one
  // that it was built anew.
  const MeshId first = hover->second;
  sync_hover_highlight(hover, viewport, meshes, true, PlateKey{"Cit", "steel", 500}, {});
  EXPECT_EQ(hover->second, first);
  sync_hover_highlight(hover, viewport, meshes, true, PlateKey{"Cit", "steel", 1000}, {});
  EXPECT_NE(hover->second, first);
  EXPECT_FALSE(viewport.meshes.contains(first));
  // Without a ship the mesh is only removed.
  sync_hover_highlight(hover, viewport, {}, false, PlateKey{"Cit", "steel", 500}, {});
  EXPECT_FALSE(hover);
  EXPECT_TRUE(viewport.meshes.empty());
}

}  // namespace
