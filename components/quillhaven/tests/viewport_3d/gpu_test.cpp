// The 3D viewport's GPU objects on a real OpenGL context (Mesa's llvmpipe under Xvfb), checked against
// the CPU reference of the fragment stage.
#include "gpu_window.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"
#include "quillhaven/viewport_3d/shading.hpp"

#include "qh_test_paths/paths.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::viewport_3d;

// Side of the square target in pixels. pixel() takes it as the row length, so it fits only
// read-backs of this width.
constexpr int kSide = 32;

// Window and renderer are made once for the suite, while each test gets its own target. The target
// needs the GL context: SetUp stops if the window is missing, and the fixture lets go of the
// target before the suite closes the window.
class Viewport3dGpu : public qh_test::GpuWindowTest<640, 480> {
 protected:
  void SetUp() override {
    ASSERT_NE(window, nullptr);
    target = OffscreenTarget::create(kSide, kSide);
    ASSERT_NE(target, nullptr);
  }

  std::unique_ptr<OffscreenTarget> target;
};

// Matrices are column-major with the translation in entries 12 to 14. The other matrix helpers
// below keep to the same layout.
Mat4 translation(float x, float y, float z) {
  Mat4 m = kIdentity;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

// A quad over the whole target at depth z (0 near, 1 far), counter-clockwise unless asked otherwise.
std::vector<Vertex> quad(float z, Vec3 normal, Vec4 colour, bool clockwise = false) {
  const Vec3 corners[] = {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}};
  const int order[] = {0, 1, 2, 0, 2, 3};
  // Swapping the last two corners of each triangle flips the winding but covers the same area.
  const int reversed[] = {0, 2, 1, 0, 3, 2};
  std::vector<Vertex> out;
  for (int i : clockwise ? reversed : order) {
    const Vec3& p = corners[i];
    out.push_back({p, normal, colour, {(p[0] + 1) / 2, (p[1] + 1) / 2}});
  }
  return out;
}

// Binds no framebuffer, so it has to be called between begin and end of a target. The locals hold
// the buffers until glDrawArrays has been issued.
void draw(const RenderPipeline& pipeline, const TextureBindGroup& group, const Uniforms& uniforms,
          const std::vector<Vertex>& vertices) {
  const SharedGl vertex_buffer = create_vertex_buffer(vertices.data(), vertices.size() * sizeof(Vertex));
  const SharedGl vertex_array = create_vertex_array(*vertex_buffer);
  const SharedGl uniform_buffer = create_uniform_buffer(&uniforms, sizeof uniforms);
  pipeline.bind();
  group.bind();
  glBindBufferBase(GL_UNIFORM_BUFFER, kUniformsBindingPoint, uniform_buffer->name);
  glBindVertexArray(vertex_array->name);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
}

std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& pixels, int x, int y) {
  // Four bytes per pixel: pixel (3, 4) starts at (4 * 32 + 3) * 4 = 524. Row 0 is the bottom one,
  // at ndc y -1.
  const auto at = (static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x)) * 4;
  return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

// The value the shader should sample from a solid texture. Red is the low byte, so 0xFF3264C8 is
// 200, 100, 50 with alpha 255. Colour goes from sRGB to linear, alpha is only scaled.
Vec4 texel(std::uint32_t rgba) {
  Vec4 out{};
  for (int c = 0; c < 3; ++c) out[c] = srgb_to_linear(static_cast<float>((rgba >> (8 * c)) & 0xFF) / 255.0F);
  out[3] = static_cast<float>(rgba >> 24) / 255.0F;
  return out;
}

TEST_F(Viewport3dGpu, SolidTexturesHoldTheirBytes) {
  // The bytes come back unconverted: 0x80402010 reads as 10, 20, 40, 80 in hex. Four different
  // bytes would show up a swapped channel.
  for (std::uint32_t rgba : {0xFF0000FFu, 0x80402010u, 0u}) {
    const GpuTexture texture = create_solid_texture("test_texture", rgba);
    const auto bytes = read_texture(*texture.texture, 1, 1);
    EXPECT_EQ(bytes,
              (std::vector<std::uint8_t>{static_cast<std::uint8_t>(rgba), static_cast<std::uint8_t>(rgba >> 8),
                                         static_cast<std::uint8_t>(rgba >> 16), static_cast<std::uint8_t>(rgba >> 24)}))
        << std::hex << rgba;
    EXPECT_EQ(texture.created_with.label, "test_texture");
    EXPECT_EQ(texture.view, texture.texture->name);
  }
  EXPECT_EQ(read_texture(*renderer->no_camo_texture.texture, 1, 1), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(read_texture(*renderer->fallback_texture_bg.diffuse_texture, 1, 1),
            (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

// Each case draws one quad and compares pixels across it with the CPU reference, blended over the
// cleared (transparent black) target and stored as sRGB.
TEST_F(Viewport3dGpu, FragmentsMatchTheCpuReference) {
  Uniforms lit;
  // Only model_view is set. mvp keeps its default, so the quad's corners land on the target as
  // given while the lighting sees them 2 further back.
  lit.model_view = translation(0, 0, -2);
  lit.light_dir = {0.3F, 0.5F, 1.0F, 1.0F};
  lit.flat_color = {0.2F, 0.25F, 0.3F, 1.0F};
  lit.key_color = {0.8F, 0.7F, 0.6F, 1.0F};
  lit.params = {0.4F, 2.0F, 0.5F, 16.0F};
  Uniforms unlit = lit;
  // The fourth component of light_dir is the sole difference between the two sets: 1 is lit, 0
  // unlit.
  unlit.light_dir[3] = 0.0F;
  struct Case {
    const char* name;
    // A reference, so lit and unlit have to outlive the table.
    const Uniforms& uniforms;
    Vec4 colour;
    std::optional<std::uint32_t> stock;  // none: the fallback group
    std::uint32_t camo;
    Vec3 normal;
    bool clockwise;
  };
  const Case cases[] = {
      {"fallback group", unlit, {0.9F, 0.5F, 0.2F, 1.0F}, std::nullopt, 0, {0, 0, 1}, false},
      {"unlit textured", unlit, {0.5F, 1.0F, 0.25F, 1.0F}, 0xFF3264C8u, 0, {0, 0, 1}, false},
      {"unlit camo", unlit, {1.0F, 1.0F, 1.0F, 1.0F}, 0xFF3264C8u, 0x8000C020u, {0, 0, 1}, false},
      {"lit opaque", lit, {0.7F, 0.6F, 0.5F, 1.0F}, 0xFFB4B4B4u, 0, {0.2F, 0.1F, 1.0F}, false},
      {"lit see-through", lit, {0.7F, 0.6F, 0.5F, 0.5F}, 0xFFB4B4B4u, 0, {0.2F, 0.1F, 1.0F}, false},
      {"lit partly see-through", lit, {0.7F, 0.6F, 0.5F, 0.8F}, 0xFFB4B4B4u, 0, {0.2F, 0.1F, 1.0F}, false},
      {"lit back face", lit, {0.7F, 0.6F, 0.5F, 1.0F}, 0xFFB4B4B4u, 0, {-0.2F, -0.1F, -1.0F}, true},
  };
  const float z = 0.5F;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, so the renderer's own group keeps its textures. The two textures are declared
    // outside the branch to last until the draw is done.
    TextureBindGroup group = renderer->fallback_texture_bg;
    GpuTexture stock;
    GpuTexture camo;
    if (c.stock) {
      stock = create_solid_texture("stock", *c.stock);
      camo = create_solid_texture("camo", c.camo);
      group.diffuse_texture = stock.texture;
      group.camo_texture = camo.texture;
    }
    target->begin({0, 0, 0, 0});
    draw(renderer->pipeline, group, c.uniforms, quad(z, c.normal, c.colour, c.clockwise));
    target->end();
    const auto pixels = target->read_pixels();
    // (28, 25) lies in the quad's first triangle, (3, 4) and (8, 27) in the second, and (16, 16)
    // on the edge they share.
    for (auto [x, y] : {std::pair{3, 4}, std::pair{16, 16}, std::pair{28, 25}, std::pair{8, 27}}) {
      FragmentInput in;
      in.color = c.colour;
      // Fragments are shaded at pixel centres: x = 3 gives 3.5 / 16 - 1 = -0.78125.
      const float ndc_x = (static_cast<float>(x) + 0.5F) / (kSide / 2.0F) - 1.0F;
      const float ndc_y = (static_cast<float>(y) + 0.5F) / (kSide / 2.0F) - 1.0F;
      // model_view only shifts z, here to 0.5 - 2 = -1.5, so the normal goes in unchanged.
      in.view_position = {ndc_x, ndc_y, z - 2.0F};
      in.view_normal = c.normal;
      in.front_facing = !c.clockwise;
      in.stock = c.stock ? texel(*c.stock) : Vec4{1, 1, 1, 1};
      in.camo = c.stock ? texel(c.camo) : Vec4{0, 0, 0, 0};
      const Vec4 out = shade_fragment(c.uniforms, in);
      const float alpha = std::clamp(out[3], 0.0F, 1.0F);
      const auto got = pixel(pixels, x, y);
      for (int ch = 0; ch < 3; ++ch) {
        // Over transparent black, blending leaves colour times alpha. The product is taken in
        // linear space, before the sRGB encoding.
        EXPECT_NEAR(got[ch], srgb_byte(std::clamp(out[ch], 0.0F, 1.0F) * alpha), 2)
            << x << "," << y << " channel " << ch;
      }
      // Alpha has no sRGB curve and is not multiplied by itself: 0.5 gives lround(127.5) = 128.
      EXPECT_NEAR(got[3], std::lround(alpha * 255.0F), 1) << x << "," << y;
    }
  }
}

// begin has to clear depth as well as colour. Otherwise red at 0.6 in the second scene would fail
// against the 0.5 left by the first.
TEST_F(Viewport3dGpu, DepthStatesOfThePipelines) {
  Uniforms unlit;
  const Vec4 red{1, 0, 0, 1};
  const Vec4 green{0, 1, 0, 1};
  const Vec4 blue{0, 0, 1, 1};
  const auto centre = [&] { return pixel(target->read_pixels(), kSide / 2, kSide / 2); };
  const auto& group = renderer->fallback_texture_bg;

  // Less: a second quad at the same depth does not pass.
  target->begin({0, 0, 0, 1});
  draw(renderer->pipeline, group, unlit, quad(0.5F, {0, 0, 1}, red));
  draw(renderer->pipeline, group, unlit, quad(0.5F, {0, 0, 1}, green));
  target->end();
  EXPECT_EQ(centre(), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));

  // No depth write: a nearer quad leaves the depth buffer as it was, so a farther one still draws.
  target->begin({0, 0, 0, 1});
  // Had blue written its 0.3, red at 0.6 would fail the depth test and the centre would stay blue.
  draw(renderer->pipeline_no_depth_write, group, unlit, quad(0.3F, {0, 0, 1}, blue));
  draw(renderer->pipeline, group, unlit, quad(0.6F, {0, 0, 1}, red));
  target->end();
  EXPECT_EQ(centre(), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));

  // No depth write still tests depth: behind what was drawn it does not show.
  target->begin({0, 0, 0, 1});
  draw(renderer->pipeline, group, unlit, quad(0.3F, {0, 0, 1}, red));
  draw(renderer->pipeline_no_depth_write, group, unlit, quad(0.6F, {0, 0, 1}, blue));
  target->end();
  EXPECT_EQ(centre(), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));

  // Overlay: drawn whatever the depth.
  target->begin({0, 0, 0, 1});
  draw(renderer->pipeline, group, unlit, quad(0.2F, {0, 0, 1}, red));
  draw(renderer->pipeline_overlay, group, unlit, quad(0.9F, {0, 0, 1}, green));
  target->end();
  EXPECT_EQ(centre(), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
}

// The product a * b for column vectors, so b acts first: multiply(translation, rotation) turns an
// object and then moves it.
Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 out{};
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
      out[col * 4 + row] = sum;
    }
  }
  return out;
}

// i and j are the next two axes in cyclic order, and a positive angle turns i towards j. For axis
// 2 that is x towards y. The axis itself keeps its identity column.
Mat4 rotation(float angle, int axis) {
  Mat4 m = kIdentity;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const int i = (axis + 1) % 3;
  const int j = (axis + 2) % 3;
  m[i * 4 + i] = c;
  m[j * 4 + j] = c;
  m[i * 4 + j] = s;
  m[j * 4 + i] = -s;
  return m;
}

// Right-handed, depth 0 at the near plane and 1 at the far one.
Mat4 perspective(float fov_y, float near_plane, float far_plane) {
  // There is no aspect ratio, so this suits square targets. With planes 0.1 and 10, a point at z =
  // -10 gets clip z 10.101 - 0.101 = 10 and w 10, hence depth 1.
  const float f = 1.0F / std::tan(fov_y / 2);
  Mat4 m{};
  m[0] = f;
  m[5] = f;
  m[10] = far_plane / (near_plane - far_plane);
  m[11] = -1;
  m[14] = far_plane * near_plane / (near_plane - far_plane);
  return m;
}

// Gives 36 vertices, six for each face. None is shared between faces, so each face keeps its own
// flat normal.
std::vector<Vertex> cube(float half, Vec4 colour) {
  std::vector<Vertex> out;
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.0F, 1.0F}) {
      Vec3 normal{};
      normal[axis] = sign;
      const int u = (axis + 1) % 3;
      const int v = (axis + 2) % 3;
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      Vertex quad_vertices[4];
      for (int k = 0; k < 4; ++k) {
        Vec3 p{};
        p[axis] = sign * half;
        // Mirroring u on the negative side keeps both faces of an axis counter-clockwise from
        // outside. Without it the negative ones would count as back faces.
        p[u] = corners[k][0] * half * sign;
        p[v] = corners[k][1] * half;
        quad_vertices[k] = {p, normal, colour, {(corners[k][0] + 1) / 2, (corners[k][1] + 1) / 2}};
      }
      for (int k : {0, 1, 2, 0, 2, 3}) out.push_back(quad_vertices[k]);
    }
  }
  return out;
}

// A lit opaque block inside a see-through shell, drawn the way the viewport shows it: the framebuffer
// texture in a GUI window.
TEST_F(Viewport3dGpu, ScreenshotOfALitBlockInASeeThroughShell) {
  constexpr int kView = 320;
  auto view = OffscreenTarget::create(kView, kView);
  ASSERT_NE(view, nullptr);
  Uniforms u;
  // Read from right to left: turn 0.7 about y, then 0.5 about x, then move 3.2 away from the eye.
  u.model_view = multiply(translation(0, 0, -3.2F), multiply(rotation(0.5F, 0), rotation(0.7F, 1)));
  u.mvp = multiply(perspective(1.0F, 0.1F, 10.0F), u.model_view);
  u.light_dir = {0.4F, 0.6F, 1.0F, 1.0F};
  u.flat_color = {0.25F, 0.25F, 0.28F, 1.0F};
  u.key_color = {0.85F, 0.8F, 0.7F, 1.0F};
  u.params = {0.35F, 2.0F, 0.4F, 24.0F};
  const GpuTexture camo = create_solid_texture("camo", 0x60306040u);
  TextureBindGroup camo_group = renderer->fallback_texture_bg;
  camo_group.camo_texture = camo.texture;
  view->begin({0.05F, 0.05F, 0.06F, 1.0F});
  // The order matters. The opaque block goes first and writes depth, so the shell's far faces stay
  // hidden behind it while the near ones blend over it.
  draw(renderer->pipeline, camo_group, u, cube(0.55F, {0.45F, 0.55F, 0.75F, 1.0F}));
  draw(renderer->pipeline_no_depth_write, renderer->fallback_texture_bg, u, cube(0.95F, {0.9F, 0.6F, 0.3F, 0.35F}));
  view->end();

  app::shell::Screenshot shot;
  // ImGui sizes an auto-resizing window from the contents it measured the frame before, so the
  // picture waits for the third frame.
  for (int frame = 0; frame < 3; ++frame) {
    window->frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(20, 20));
          ImGui::Begin("3D viewport", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
          // v runs from 1 to 0 because the texture's first row is the bottom one, while ImGui
          // draws from the top.
          ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(view->texture())),
                       ImVec2(kView, kView), ImVec2(0, 1), ImVec2(1, 0));
          ImGui::End();
        },
        frame == 2 ? &shot : nullptr);
  }
  // Colours are counted in the target itself, not in the screenshot, so the window around the
  // image adds none.
  const auto pixels = view->read_pixels();
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < pixels.size(); i += 4)
    colours.insert(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16);
  EXPECT_GT(colours.size(), 50u) << "shading varies across the faces";
  std::string error;
  ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-viewport-3d.png", error)) << error;
}

}  // namespace
