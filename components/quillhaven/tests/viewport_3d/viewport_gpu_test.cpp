// A viewport's mesh store and render_viewport_3d on a real OpenGL context (llvmpipe under Xvfb): the
// uploads, the redraw rule, the draw order of the three layers and lit pixels against the CPU
// reference of the fragment stage.
#include "gpu_window.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/viewport_3d/camera.hpp"
#include "quillhaven/viewport_3d/viewport.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace quillhaven;
using namespace quillhaven::viewport_3d;

class ViewportGpu : public qh_test::GpuWindowTest<320, 240> {
 protected:
  void SetUp() override {
    ASSERT_NE(window, nullptr);
    // Looking down -Z at the origin from 10 units, square pixels.
    viewport.camera.target = {0, 0, 0};
    viewport.camera.yaw = 0;
    viewport.camera.pitch = 0;
    viewport.camera.distance = 10;
    viewport.camera.near = 0.1F;
    viewport.camera.far = 100;
    viewport.background = {0, 0, 0, 1};
  }

  std::array<std::uint8_t, 4> pixel(int x, int y) const {
    const auto pixels = viewport.target->read_pixels();
    // Stored bottom row first.
    const auto row = static_cast<std::size_t>(static_cast<int>(viewport.height) - 1 - y);
    const auto at = (row * viewport.width + static_cast<std::size_t>(x)) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
  }

  Viewport3d viewport;
};

// A square of side 2 x half facing +Z at depth z.
LineMesh square(float half, float z, Vec4 colour, Vec3 normal = {0, 0, 1}) {
  LineMesh mesh;
  for (const auto& [x, y] :
       {std::pair{-half, -half}, std::pair{half, -half}, std::pair{half, half}, std::pair{-half, half}}) {
    mesh.vertices.push_back({{x, y, z}, normal, colour, {0, 0}});
  }
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return mesh;
}

constexpr std::array<std::uint8_t, 4> kRed{255, 0, 0, 255};
constexpr std::array<std::uint8_t, 4> kGreen{0, 255, 0, 255};
constexpr std::array<std::uint8_t, 4> kBlack{0, 0, 0, 255};

TEST_F(ViewportGpu, UploadsTakeConsecutiveIdsAndLabels) {
  const LineMesh mesh = square(1, 0, {1, 0, 0, 1});
  const MeshId a = add_pickable_mesh(viewport, mesh.vertices, mesh.indices, RenderLayer::Normal);
  const MeshId b = add_unpickable_mesh(viewport, mesh.vertices, mesh.indices, RenderLayer::Normal);
  const MeshId c = add_world_mesh(viewport, mesh.vertices, mesh.indices, RenderLayer::NoDepthWrite);
  const MeshId d = add_textured_mesh(viewport, mesh.vertices, mesh.indices, RenderLayer::Normal, nullptr);
  const MeshId e = add_overlay_mesh(viewport, mesh.vertices, mesh.indices);
  EXPECT_EQ((std::vector<MeshId>{a, b, c, d, e}), (std::vector<MeshId>{0, 1, 2, 3, 4}));
  EXPECT_EQ(viewport.meshes[a].vertex_label, "viewport_3d_vb_0");
  EXPECT_EQ(viewport.meshes[a].index_label, "viewport_3d_ib_0");
  EXPECT_EQ(viewport.meshes[b].vertex_label, "viewport_3d_np_vb_1");
  EXPECT_EQ(viewport.meshes[c].index_label, "viewport_3d_ws_ib_2");
  EXPECT_TRUE(viewport.meshes[c].world_space);
  EXPECT_EQ(viewport.meshes[d].vertex_label, "viewport_3d_tex_np_vb_3");
  EXPECT_EQ(viewport.meshes[e].vertex_label, "viewport_3d_overlay_vb_4");
  EXPECT_EQ(viewport.meshes[e].layer, RenderLayer::Overlay);
  ASSERT_EQ(viewport.pick_meshes.size(), 1U) << "only the pickable upload keeps a copy";
  EXPECT_EQ(viewport.pick_meshes[a].positions.size(), 4U);
  EXPECT_EQ(viewport.pick_meshes[a].indices.size(), 6U);

  // An index past the vertices drops its triangle, an incomplete triple is cut.
  const std::vector<std::uint32_t> broken = {0, 1, 2, 0, 2, 7, 3};
  const MeshId f = add_pickable_mesh(viewport, mesh.vertices, broken, RenderLayer::Normal);
  EXPECT_EQ(viewport.meshes[f].index_count, 3U);
  EXPECT_EQ(viewport.pick_meshes[f].indices, (std::vector<std::uint32_t>{0, 1, 2}));

  viewport.needs_redraw = false;
  remove_viewport_mesh(viewport, a);
  EXPECT_TRUE(viewport.needs_redraw);
  EXPECT_FALSE(viewport.meshes.contains(a));
  EXPECT_FALSE(viewport.pick_meshes.contains(a));
  remove_viewport_mesh(viewport, 999);
  EXPECT_EQ(add_overlay_mesh(viewport, {}, {}), 6U) << "ids are never reused; empty lists are accepted";
}

TEST_F(ViewportGpu, RendersOnlyWhenAskedAndKeepsItsTextureAcrossResizes) {
  EXPECT_FALSE(render_viewport_3d(viewport, *renderer, 0, 40));
  EXPECT_TRUE(viewport.needs_redraw) << "a zero size leaves the flag";

  const LineMesh red = square(1, 0, {1, 0, 0, 1});
  const MeshId id = add_unpickable_mesh(viewport, red.vertices, red.indices, RenderLayer::Normal);
  const auto first = render_viewport_3d(viewport, *renderer, 64, 48);
  ASSERT_TRUE(first);
  EXPECT_FALSE(viewport.needs_redraw);
  EXPECT_EQ(pixel(32, 24), kRed);
  EXPECT_EQ(pixel(1, 1), kBlack);

  // Taking the mesh out behind the flag's back: a clean render shows the old picture.
  viewport.meshes.erase(id);
  EXPECT_EQ(render_viewport_3d(viewport, *renderer, 64, 48), first);
  EXPECT_EQ(pixel(32, 24), kRed);

  // A new size renders again, under the same texture name.
  EXPECT_EQ(render_viewport_3d(viewport, *renderer, 80, 60), first);
  EXPECT_EQ(viewport.width, 80U);
  EXPECT_EQ(pixel(40, 30), kBlack) << "empty store: the clear colour only";
}

TEST_F(ViewportGpu, LayersDrawOpaqueThenTranslucentThenOverlays) {
  // The overlay is farther than the opaque square and still shows; the hidden and empty meshes do not.
  const LineMesh near_red = square(1, 2, {1, 0, 0, 1});
  const LineMesh far_green = square(0.5F, -2, {0, 1, 0, 1});
  const LineMesh blue = square(3, 3, {0, 0, 1, 1});
  add_overlay_mesh(viewport, far_green.vertices, far_green.indices);
  add_unpickable_mesh(viewport, near_red.vertices, near_red.indices, RenderLayer::Normal);
  const MeshId hidden = add_unpickable_mesh(viewport, blue.vertices, blue.indices, RenderLayer::Normal);
  viewport.meshes[hidden].visible = false;
  ASSERT_TRUE(render_viewport_3d(viewport, *renderer, 64, 64));
  EXPECT_EQ(pixel(32, 32), kGreen);
  EXPECT_EQ(pixel(32 + 6, 32), kRed) << "outside the overlay, inside the red square";
  const auto order = collect_visible_meshes(viewport);
  ASSERT_EQ(order.size(), 2U);
  EXPECT_EQ(viewport.meshes[order.back()].layer, RenderLayer::Overlay);

  // Two translucent squares do not hide each other: both blend over the clear colour.
  Viewport3d glass;
  glass.camera = viewport.camera;
  glass.background = {0, 0, 0, 1};
  const LineMesh front = square(1, 1, {1, 0, 0, 0.5F});
  const LineMesh back = square(1, -1, {0, 1, 0, 0.5F});
  add_unpickable_mesh(glass, front.vertices, front.indices, RenderLayer::NoDepthWrite);
  add_unpickable_mesh(glass, back.vertices, back.indices, RenderLayer::NoDepthWrite);
  ASSERT_TRUE(render_viewport_3d(glass, *renderer, 64, 64));
  const auto pixels = glass.target->read_pixels();
  const auto at = (32 * 64 + 32) * 4;
  EXPECT_GT(pixels[at], 100);
  EXPECT_GT(pixels[at + 1], 100);
}

TEST_F(ViewportGpu, LitPixelsMatchTheCpuReference) {
  viewport.lighting.azimuth_deg = 30;
  viewport.lighting.elevation_deg = 20;
  const Vec3 normal{0.3F, 0.2F, 0.93F};
  const Vec4 colour{0.7F, 0.55F, 0.4F, 1};
  const LineMesh lit = square(2, 0, colour, normal);
  const MeshId id = add_unpickable_mesh(viewport, lit.vertices, lit.indices, RenderLayer::Normal);
  viewport.meshes[id].lit = true;
  constexpr std::uint32_t kSize = 64;
  ASSERT_TRUE(render_viewport_3d(viewport, *renderer, kSize, kSize));
  const FrameUniforms uniforms = frame_uniforms(viewport, kSize, kSize);
  const ScreenRect rect{{0, 0}, {kSize, kSize}};
  for (const auto& [x, y] : {std::pair{32, 32}, std::pair{25, 40}, std::pair{38, 27}}) {
    // The fragment's view-space position: where the pixel centre's ray meets the plane z = 0.
    const auto ray =
        screen_point_to_ray(viewport.camera, {static_cast<float>(x) + 0.5F, static_cast<float>(y) + 0.5F}, rect);
    ASSERT_TRUE(ray);
    const float t = -ray->origin[2] / ray->direction[2];
    const Vec3 world{ray->origin[0] + t * ray->direction[0], ray->origin[1] + t * ray->direction[1], 0};
    FragmentInput in;
    in.color = colour;
    in.view_position = {world[0], world[1], world[2] - 10};
    in.view_normal = normal;
    const Vec4 out = shade_fragment(uniforms.lit_model, in);
    const auto got = pixel(x, y);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], srgb_byte(out[c]), 2) << x << "," << y << " channel " << c;
  }

  // Lighting switched off: a lit mesh looks like an unlit one, its vertex colour.
  viewport.lighting.enabled = false;
  viewport.needs_redraw = true;
  ASSERT_TRUE(render_viewport_3d(viewport, *renderer, kSize, kSize));
  const auto plain = pixel(32, 32);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(plain[c], srgb_byte(colour[c]), 1);
}

TEST_F(ViewportGpu, WorldMeshesIgnoreTheModelRotation) {
  // A thin bar along x: rolled, the model copy leaves the centre row, the world copy stays.
  LineMesh bar;
  for (const auto& [x, y] :
       {std::pair{-4.0F, -0.2F}, std::pair{4.0F, -0.2F}, std::pair{4.0F, 0.2F}, std::pair{-4.0F, 0.2F}}) {
    bar.vertices.push_back({{x, y, 0}, {0, 0, 1}, {1, 0, 0, 1}, {0, 0}});
  }
  bar.indices = {0, 1, 2, 0, 2, 3};
  const MeshId id = add_unpickable_mesh(viewport, bar.vertices, bar.indices, RenderLayer::Normal);
  viewport.roll = 0.6F;
  ASSERT_TRUE(render_viewport_3d(viewport, *renderer, 64, 64));
  EXPECT_EQ(pixel(56, 32), kBlack);
  set_mesh_world_space(viewport, id, true);
  EXPECT_TRUE(viewport.needs_redraw);
  viewport.meshes[id].lit = true;  // world wins over lit
  ASSERT_TRUE(render_viewport_3d(viewport, *renderer, 64, 64));
  EXPECT_EQ(pixel(56, 32), kRed);
}

TEST_F(ViewportGpu, HullTexturesFallBackWithoutACamouflage) {
  const std::vector<std::uint8_t> hull = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  const auto plain = upload_viewport_textures(*renderer, {2, 2, hull}, std::nullopt);
  EXPECT_EQ(plain->label, "viewport_3d_texture_bg");
  EXPECT_EQ(plain->camo_texture, renderer->no_camo_texture.texture);
  EXPECT_EQ(plain->camo_params, renderer->identity_camo_uv);
  EXPECT_NE(plain->diffuse_texture, renderer->fallback_texture_bg.diffuse_texture);
  EXPECT_EQ(read_texture(*plain->diffuse_texture, 2, 2), hull);

  const std::vector<std::uint8_t> camo = {10, 20, 30, 128};
  const auto with_camo = upload_viewport_textures(*renderer, {2, 2, hull}, CamoImage{{1, 1, camo}, {2, 2, 0.5F, 0}});
  EXPECT_NE(with_camo->camo_texture, renderer->no_camo_texture.texture);
  EXPECT_NE(with_camo->camo_params, renderer->identity_camo_uv);
  EXPECT_EQ(read_texture(*with_camo->camo_texture, 1, 1), camo);

  // Bytes that do not match the size give no texture and the white fallback.
  EXPECT_FALSE(create_rgba_texture("short", {4, 4, hull}));
  const auto broken = upload_viewport_textures(*renderer, {4, 4, hull}, std::nullopt);
  EXPECT_EQ(broken->diffuse_texture, renderer->fallback_texture_bg.diffuse_texture);
}

}  // namespace
