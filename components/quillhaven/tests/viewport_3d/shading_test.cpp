/*
 * Checks the CPU shading function, the sRGB byte conversion and the GLSL sources without opening a
 * GPU context. The shading tests start from the same two fixtures and override single fields, so
 * changing a fixture number also changes the literals worked out in the tests. The last test hands
 * each stage's source to an external validator instead.
 */
#include "quillhaven/viewport_3d/shading.hpp"

#include "../support/run_program.hpp"
#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace quillhaven::viewport_3d;

Uniforms lit() {
  Uniforms u;
  u.light_dir = {0.3F, 0.5F, 1.0F, 1.0F};
  u.flat_color = {0.2F, 0.25F, 0.3F, 1.0F};
  u.key_color = {0.8F, 0.7F, 0.6F, 1.0F};
  u.params = {0.4F, 2.0F, 0.5F, 16.0F};
  return u;
}

FragmentInput fragment(float alpha) {
  FragmentInput in;
  in.color = {0.6F, 0.5F, 0.4F, alpha};
  in.view_normal = {0.2F, 0.1F, 1.0F};
  in.view_position = {0.3F, -0.2F, -2.0F};
  in.stock = {0.9F, 0.8F, 0.7F, 1.0F};
  in.camo = {0.0F, 0.0F, 0.0F, 0.0F};
  return in;
}

void expect_near(const Vec4& a, const Vec4& b) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[c], b[c], 1e-5F) << "channel " << c;
}

TEST(Viewport3dShading, UnlitIsTextureTimesVertexColour) {
  Uniforms u = lit();
  // A zero fourth component turns lighting off; lit() sets it to 1.
  u.light_dir[3] = 0.0F;
  FragmentInput in = fragment(0.8F);
  in.camo = {0.1F, 1.0F, 0.3F, 0.25F};  // a quarter-covering camo
  // Camo alpha mixes stock towards camo before the vertex colour multiplies it: red is (0.9 - 0.2)
  // * 0.6 = 0.42.
  const float r = (0.9F + (0.1F - 0.9F) * 0.25F) * 0.6F;
  expect_near(shade_fragment(u, in), {r, (0.8F + 0.2F * 0.25F) * 0.5F, (0.7F - 0.4F * 0.25F) * 0.4F, 0.8F});
  // The fallback group: white stock, transparent camo: the vertex colour itself.
  in.stock = {1, 1, 1, 1};
  in.camo = {0, 0, 0, 0};
  expect_near(shade_fragment(u, in), in.color);
}

TEST(Viewport3dShading, SeeThroughFragmentsGetOnlyFlatLight) {
  const Uniforms u = lit();
  // 0.5 is the boundary case: key, rim and specular must already add nothing there.
  for (float alpha : {0.5F, 0.3F}) {
    const FragmentInput in = fragment(alpha);
    const Vec4 out = shade_fragment(u, in);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], in.stock[c] * in.color[c] * u.flat_color[c], 1e-6F) << alpha;
    EXPECT_EQ(out[3], alpha);
  }
  // Opaque: key, rim and specular in full, so brighter than flat light alone.
  const FragmentInput opaque = fragment(1.0F);
  const Vec4 out = shade_fragment(u, opaque);
  // The bound is 0.9 * 0.6 * (0.2 + 0.8 * 0.5) = 0.324, flat light plus half the key colour.
  EXPECT_GT(out[0], opaque.stock[0] * opaque.color[0] * (u.flat_color[0] + u.key_color[0] * 0.5F));
}

TEST(Viewport3dShading, BackFacesShadeLikeFrontFaces) {
  const Uniforms u = lit();
  FragmentInput front = fragment(1.0F);
  FragmentInput back = front;
  back.front_facing = false;
  // Normal and facing flag change together, so the results match only if shading turns a back
  // face's normal round.
  back.view_normal = {-front.view_normal[0], -front.view_normal[1], -front.view_normal[2]};
  expect_near(shade_fragment(u, front), shade_fragment(u, back));
}

TEST(Viewport3dShading, SrgbRoundTrip) {
  // 0, 1 and 10 lie on sRGB's linear segment, which ends near byte 10.3; the others use the power
  // curve.
  for (int byte : {0, 1, 10, 64, 128, 200, 255}) {
    EXPECT_EQ(srgb_byte(srgb_to_linear(static_cast<float>(byte) / 255.0F)), byte);
  }
}

// The GLSL of both stages passes the reference compiler.
TEST(Viewport3dShading, ShaderStagesPassGlslang) {
  constexpr const char* kValidator = "/usr/bin/glslangValidator";
  if (!std::filesystem::exists(kValidator)) GTEST_SKIP() << "glslang-tools is not installed";
  krev_core::TempDir temp;
  for (auto [stage, file] :
       {std::pair{Stage::Vertex, "viewport_3d.vert"}, std::pair{Stage::Fragment, "viewport_3d.frag"}}) {
    const auto path = temp.path() / file;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // validator reads it.
    std::ofstream(path) << shader_source(stage);
    const auto result = qh_test::run_program(kValidator, {path.string()}, {{"PATH", "/usr/bin:/bin"}});
    EXPECT_EQ(result.exit_code, 0) << file << "\n" << result.out << result.err;
  }
}

}  // namespace
