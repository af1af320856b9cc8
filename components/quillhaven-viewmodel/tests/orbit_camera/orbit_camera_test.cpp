/*
 * Pins down the orbit camera's geometry with round numbers that can be checked by hand. A pose is
 * built from a target between the near and far points and an eye set off from it by radii chosen
 * with the same zoom. Separate tests cover the height bump, the look-at-centre mode and blending
 * towards a secondary camera set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "quillhaven_viewmodel/orbit_camera/orbit_camera.hpp"

using namespace quillhaven_viewmodel::orbit_camera;

namespace {

ShipCameraParams params(std::string code = "") {
  ShipCameraParams p;
  p.code = std::move(code);
  p.near_point = {0, 10, 0};
  p.far_point = {10, 20, 30};
  p.near_radii = {100, 100};
  p.far_radii = {200, 300};
  return p;
}

void expect_near(const Vec3& got, const Vec3& expected) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(got[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], 1e-9) << i;
}

}  // namespace

TEST(OrbitCamera, ZoomIsClampedAndRadiiScaleTheirAxes) {
  const CameraView view{};
  // Zoom -1 counts as 0: the near point plus a radius of 100 along x, with the last argument
  // raising the eye from 10 to 15.
  expect_near(orbit_camera_pose(view, params(), -1, 0, 5).eye, {100, 15, 0});
  expect_near(orbit_camera_pose(view, params(), 2, 0, 0).eye, {210, 20, 30});
  expect_near(orbit_camera_pose(view, params(), 0.5, 0, 0).target, {5, 15, 15});
  CameraView quarter{std::numbers::pi / 2, 0, 0, false};
  // A quarter turn moves the offset to the z axis, which has its own radius: 30 + 300 = 330.
  expect_near(orbit_camera_pose(quarter, params(), 1, 0, 0).eye, {10, 20, 330});
  expect_near(orbit_camera_pose(quarter, params(), 1, 0, 0).forward, {0, 0, -1});
}

TEST(OrbitCamera, HeightBumpFollowsTheLetterCode) {
  // The bump is twice the fourth argument, 10 + 2 * 3 = 16. "AT" against "AB" shows that the first
  // letter alone does not decide.
  const std::pair<const char*, bool> cases[] = {{"AT", true}, {"O", true},   {"AB", false},
                                                {"P", false}, {"Mb", false}, {"", false}};
  for (const auto& [code, bumps] : cases) {
    EXPECT_EQ(orbit_camera_pose({}, params(code), 0, 3, 0).target[1], bumps ? 16 : 10) << code;
  }
  auto no_bump = params("AT");
  no_bump.no_bump = true;
  EXPECT_EQ(orbit_camera_pose({}, no_bump, 0, 3, 0).target[1], 10);
}

TEST(OrbitCamera, LookAtCentreAndDegenerateEye) {
  CameraView view{0, 0, 0, true};
  expect_near(orbit_camera_pose(view, params(), 0, 0, 0).forward, {-1, 0, 0});
  auto flat = params();
  flat.near_radii = {0, 0};
  // With zero radii the eye sits on the target and there is no direction to normalize, so a fixed
  // one is expected.
  expect_near(orbit_camera_pose(view, flat, 0, 0, 0).forward, {0, 0, -1});
  view.pitch = std::numbers::pi / 2;
  expect_near(orbit_camera_eye(view, params(), 0, 0, 0).direction, {0, -1, 0});
}

TEST(OrbitCamera, SecondaryWeightBlends) {
  auto p = params("A");
  p.secondary = SecondaryCameraSet{{50, 50, 50}, {50, 50, 50}, {10, 10}, {10, 10}, 0};
  CameraView view{};
  // Weight 0 uses the primary set alone, bumped by 2 * 1.
  EXPECT_EQ(orbit_camera_pose(view, p, 0, 1, 0).target, (Vec3{0, 12, 0}));
  view.secondary_weight = 1;
  EXPECT_EQ(orbit_camera_pose(view, p, 0, 1, 0).target, (Vec3{50, 52, 50}));
  expect_near(orbit_camera_pose(view, p, 0, 1, 0).eye, {60, 52, 50});
  view.secondary_weight = 7;  // clamped
  EXPECT_EQ(orbit_camera_pose(view, p, 0, 1, 0).target, (Vec3{50, 52, 50}));
  p.secondary->kind = 1;  // no bump for the secondary set
  EXPECT_EQ(orbit_camera_pose(view, p, 0, 1, 0).target, (Vec3{50, 50, 50}));
  p.secondary->kind = 2;  // absent
  // The weight is still 7 here, yet the primary set is used in full.
  EXPECT_EQ(orbit_camera_pose(view, p, 0, 1, 0).target, (Vec3{0, 12, 0}));
}
