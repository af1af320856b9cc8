// Rays against pickable triangles: the two-sided test, its limits, the order of hits and the model
// rotation between world and model space.
#include "quillhaven/viewport_3d/picking.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace quillhaven::viewport_3d;

// A unit square in the plane z = `z`, two triangles.
PickMesh square(float z) { return {{{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}}, {0, 1, 2, 0, 2, 3}}; }

TEST(ViewportPicking, HitsBothFacesNearestFirst) {
  const PickMesh near_plate = square(2);
  const PickMesh far_plate = square(-3);
  // Listed far first: the result is still nearest first.
  const std::vector<PickCandidate> meshes = {{&far_plate, 7, true}, {&near_plate, 4, true}};
  const auto hits = pick_ray_hits({0.2F, 0.5F, 10}, {0, 0, -1}, meshes);
  ASSERT_EQ(hits.size(), 2U);
  EXPECT_EQ(hits[0].mesh, 4U);
  EXPECT_EQ(hits[0].triangle, 1U) << "(0.2, 0.5) lies in the second triangle";
  EXPECT_FLOAT_EQ(hits[0].distance, 8);
  EXPECT_EQ(hits[0].point, (Vec3{0.2F, 0.5F, 2}));
  EXPECT_EQ(hits[0].normal, (Vec3{0, 0, 1}));
  EXPECT_EQ(hits[1].mesh, 7U);
  EXPECT_FLOAT_EQ(hits[1].distance, 13);

  // From behind: a back face is hit like a front face.
  const auto back = pick_ray_hits({0.2F, 0.5F, -10}, {0, 0, 1}, meshes);
  ASSERT_EQ(back.size(), 2U);
  EXPECT_EQ(back[0].mesh, 7U);
}

TEST(ViewportPicking, SkipsParallelStartingAndHiddenOrBrokenTriangles) {
  const PickMesh plate = square(0);
  const std::vector<PickCandidate> visible = {{&plate, 1, true}};
  EXPECT_TRUE(pick_ray_hits({-5, 0, 0}, {1, 0, 0}, visible).empty()) << "parallel to the plate";
  EXPECT_TRUE(pick_ray_hits({0, 0, 0}, {0, 0, -1}, visible).empty()) << "starting on the plate";
  EXPECT_TRUE(pick_ray_hits({0, 0, 5e-8F}, {0, 0, -1}, visible).empty()) << "d not above 1e-7";
  EXPECT_TRUE(pick_ray_hits({0, 0, 1}, {0, 0, -1}, {{&plate, 1, false}}).empty()) << "hidden mesh";
  EXPECT_TRUE(pick_ray_hits({3, 3, 1}, {0, 0, -1}, visible).empty()) << "outside";

  PickMesh broken = square(0);
  broken.indices = {0, 1, 9, 0, 2, 3, 1};  // a corner past the positions, then an incomplete triple
  const auto hits = pick_ray_hits({-0.2F, 0.5F, 1}, {0, 0, -1}, {{&broken, 2, true}});
  ASSERT_EQ(hits.size(), 1U);
  EXPECT_EQ(hits[0].triangle, 1U);
}

TEST(ViewportPicking, EqualDistancesKeepTheirOrder) {
  const PickMesh a = square(0);
  const PickMesh b = square(0);
  const auto hits = pick_ray_hits({0.5F, -0.5F, 1}, {0, 0, -1}, {{&b, 9, true}, {&a, 3, true}});
  ASSERT_EQ(hits.size(), 2U);
  EXPECT_EQ(hits[0].mesh, 9U);
  EXPECT_EQ(hits[1].mesh, 3U);
}

TEST(ViewportPicking, PickTableFollowsTheMeshTable) {
  Viewport3d viewport;
  viewport.pick_meshes[3] = square(0);
  viewport.pick_meshes[5] = square(1);
  viewport.pick_meshes[8] = square(2);
  viewport.meshes[3].visible = true;
  viewport.meshes[5].visible = false;  // 8 has no mesh at all
  const auto candidates = visible_pick_meshes(viewport);
  ASSERT_EQ(candidates.size(), 3U);
  EXPECT_EQ(candidates[0].id, 3U);
  EXPECT_TRUE(candidates[0].visible);
  EXPECT_FALSE(candidates[1].visible);
  EXPECT_FALSE(candidates[2].visible);
  EXPECT_EQ(candidates[2].mesh, &viewport.pick_meshes[8]);
}

TEST(ViewportPicking, ModelRotationTurnsRaysAndHits) {
  Viewport3d viewport;
  // The ray meets the plate off its diagonal, so one triangle only.
  viewport.pick_meshes[0] = {{{2, -1, -0.5F}, {2, 1, -0.5F}, {2, 1, 1.5F}, {2, -1, 1.5F}}, {0, 1, 2, 0, 2, 3}};
  viewport.meshes[0].visible = true;
  EXPECT_EQ(rotate_to_world(viewport, {1, 2, 3}), (Vec3{1, 2, 3})) << "no rotation: unchanged";

  // A roll of 0.5: the plate at x = 2 tilts; a world ray along the rolled x axis still meets it at distance 2.
  viewport.roll = 0.5F;
  const Vec3 rolled_x = rotate_to_world(viewport, {1, 0, 0});
  EXPECT_NEAR(rolled_x[0], std::cos(0.5F), 1e-6F);
  EXPECT_NEAR(rolled_x[1], -std::sin(0.5F), 1e-6F);
  const auto hits = viewport_ray_hits(viewport, {{0, 0, 0}, rolled_x});
  ASSERT_EQ(hits.size(), 1U);
  EXPECT_NEAR(hits[0].distance, 2, 1e-5F);
  EXPECT_NEAR(hits[0].point[0], 2 * std::cos(0.5F), 1e-5F);
  EXPECT_NEAR(hits[0].point[1], -2 * std::sin(0.5F), 1e-5F);
  const Vec3 back = rotate_to_model(viewport, rolled_x);
  EXPECT_NEAR(back[0], 1, 1e-6F);
  EXPECT_NEAR(back[1], 0, 1e-6F);
}

TEST(ViewportPicking, PointerPickFindsTheTriangleUnderTheCentre) {
  Viewport3d viewport;
  viewport.camera.target = {0, 0, 0};
  viewport.camera.yaw = 0;
  viewport.camera.pitch = 0;
  viewport.camera.distance = 10;
  viewport.pick_meshes[4] = square(0);
  viewport.meshes[4].visible = true;
  const ScreenRect rect{{0, 0}, {200, 100}};
  const auto hit = pick_viewport_hit(viewport, rect.centre(), rect);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->mesh, 4U);
  EXPECT_NEAR(hit->distance, 10 - viewport.camera.near, 1e-3F) << "the ray starts on the near plane";
  EXPECT_FALSE(pick_viewport_hit(viewport, {2, 2}, rect)) << "a corner misses the small square";
}

}  // namespace

namespace {

TEST(ViewportRenderSize, PixelsSaturateAndStayWithinTheGpuLimit) {
  using quillhaven::viewport_3d::render_size_pixels;
  EXPECT_EQ(render_size_pixels(100.7F, 1.5F, 8192), 151U);
  EXPECT_EQ(render_size_pixels(NAN, 2, 8192), 0U);
  EXPECT_EQ(render_size_pixels(-40, 2, 8192), 0U);
  EXPECT_EQ(render_size_pixels(1e30F, 1, 8192), 8192U);
  EXPECT_EQ(render_size_pixels(INFINITY, 1, 16384), 16384U);
}

}  // namespace
