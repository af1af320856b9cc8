// The orbit camera's matrices against glm, its rays and screen points against a table that numpy
// computed (data/camera_table.py), and one frame's input turned into camera moves.
#include "quillhaven/viewport_3d/camera.hpp"

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <numbers>

namespace {

using namespace quillhaven::viewport_3d;

// A plain row of camera settings; camera_of turns it into a real camera.
struct CameraCase {
  Vec3 target;
  float distance, yaw, pitch, fov_y, near, far;
};
struct RectCase {
  ScreenPoint min, max;
};
// camera and rect are indices into kCameras and kRects, not values of their own.
struct RayCase {
  int camera, rect;
  ScreenPoint pointer;
  Vec3 origin, direction;
};
// screen counts only when visible is true; the test stops at the visibility check otherwise.
struct PointCase {
  int camera, rect;
  Vec3 point;
  bool visible;
  ScreenPoint screen;
};
#include "data/camera_table.inc"

// Settings that a row does not carry, such as snap, keep the camera's defaults.
OrbitCamera camera_of(const CameraCase& c) {
  OrbitCamera camera;
  camera.target = c.target;
  camera.distance = c.distance;
  camera.yaw = c.yaw;
  camera.pitch = c.pitch;
  camera.fov_y = c.fov_y;
  camera.near = c.near;
  camera.far = c.far;
  return camera;
}

ScreenRect rect_of(const RectCase& r) { return {r.min, r.max}; }

// Looking from +Z, level with the target.
OrbitCamera level() {
  OrbitCamera camera;
  camera.yaw = 0;
  camera.pitch = 0;
  return camera;
}

// Both matrices are read as 16 floats in glm's column-major order, so a transposed result fails.
// The tolerance is absolute for entries up to 1 and relative above: an expected 50 with 1e-5
// allows 5e-4.
void expect_matrix_near(const Mat4& got, const glm::mat4& want, float tolerance) {
  const float* w = glm::value_ptr(want);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], w[i], tolerance * std::max(1.0F, std::abs(w[i]))) << "entry " << i;
}

TEST(ViewportCamera, MatricesMatchGlm) {
  for (const CameraCase& c : kCameras) {
    const OrbitCamera camera = camera_of(c);
    const Vec3 eye = camera.eye();
    // The reference view starts from the camera's own eye, so it cannot show a wrong eye position;
    // the level camera at the end of the test checks that by itself.
    const glm::mat4 view = glm::lookAtRH(glm::vec3(eye[0], eye[1], eye[2]),
                                         glm::vec3(c.target[0], c.target[1], c.target[2]), glm::vec3(0, 1, 0));
    expect_matrix_near(camera.view(), view, 1e-5F);
    // The ZO variant maps depth to 0..1, not to OpenGL's -1..1.
    expect_matrix_near(camera.projection(1.7F), glm::perspectiveRH_ZO(c.fov_y, 1.7F, c.near, c.far), 1e-5F);
    const auto inverse = invert(camera.view());
    ASSERT_TRUE(inverse);
    // Looser than the checks above, since inverting in single precision adds rounding error.
    expect_matrix_near(*inverse, glm::inverse(view), 1e-4F);
  }
  // Yaw 0 and pitch 0 put the eye on +Z of the target.
  OrbitCamera camera = level();
  // The eye is the target plus the distance along +Z: (1, 2, 3) with distance 3 gives (1, 2, 6).
  camera.distance = 3;
  camera.target = {1, 2, 3};
  const Vec3 eye = camera.eye();
  EXPECT_NEAR(eye[0], 1, 1e-6);
  EXPECT_NEAR(eye[1], 2, 1e-6);
  EXPECT_NEAR(eye[2], 6, 1e-6);
}

TEST(ViewportCamera, RaysAndScreenPointsMatchTheNumpyTable) {
  for (const RayCase& r : kRays) {
    SCOPED_TRACE(testing::Message() << "camera " << r.camera << " rect " << r.rect << " at " << r.pointer.x << ","
                                    << r.pointer.y);
    const OrbitCamera camera = camera_of(kCameras[r.camera]);
    const auto ray = screen_point_to_ray(camera, r.pointer, rect_of(kRects[r.rect]));
    ASSERT_TRUE(ray);
    // The error of the origin grows with the camera's distance from its target, while a direction
    // stays within unit length and needs no scaling.
    const float scale = std::max(1.0F, camera.distance);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(ray->origin[i], r.origin[i], 1e-4F * scale);
      EXPECT_NEAR(ray->direction[i], r.direction[i], 1e-4F);
    }
  }
  for (const PointCase& p : kPoints) {
    SCOPED_TRACE(testing::Message() << "camera " << p.camera << " rect " << p.rect << " point " << p.point[0]);
    const auto screen = project_to_screen(camera_of(kCameras[p.camera]), p.point, rect_of(kRects[p.rect]));
    // Visibility must agree first; a fatal check here keeps a wrong answer from being compared as
    // a position.
    ASSERT_EQ(screen.has_value(), p.visible);
    if (!screen) continue;
    // Points far off the image carry single precision's relative error.
    EXPECT_NEAR(screen->x, p.screen.x, 0.01F + 1e-5F * std::abs(p.screen.x));
    EXPECT_NEAR(screen->y, p.screen.y, 0.01F + 1e-5F * std::abs(p.screen.y));
  }
}

TEST(ViewportCamera, CentreRayGoesThroughTheTargetAndTheTargetProjectsToTheCentre) {
  const OrbitCamera camera = camera_of(kCameras[1]);
  // The rectangle does not start at zero, so a forgotten offset would show. Its centre is ((10 +
  // 650) / 2, (20 + 500) / 2) = (330, 260).
  const ScreenRect rect{{10, 20}, {650, 500}};
  const auto ray = screen_point_to_ray(camera, rect.centre(), rect);
  ASSERT_TRUE(ray);
  const Vec3 eye = camera.eye();
  // The eye lies exactly distance away from the target, so this division gives the unit vector
  // without a square root.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(ray->direction[i], (camera.target[i] - eye[i]) / camera.distance, 1e-4F);
  const auto centre = project_to_screen(camera, camera.target, rect);
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->x, 330, 1e-3F);
  EXPECT_NEAR(centre->y, 260, 1e-3F);
  // The eye itself and a point behind it have no screen position.
  EXPECT_FALSE(project_to_screen(camera, eye, rect));
}

TEST(ViewportCamera, DragsTurnAndPan) {
  OrbitCamera camera = level();
  camera.yaw = 0.5F;
  // A running snap must end as soon as the user drags.
  camera.snap.active = true;
  CameraInput input;
  input.primary_dragged = true;
  input.image_size = {400, 300};
  // 400 of 400 pixels is a full turn, and dragging right lowers the yaw. The yaw is not wrapped,
  // so the result is negative.
  input.pointer_delta = {400, 0};
  orbit_camera_input(camera, input, std::nullopt);
  EXPECT_NEAR(camera.yaw, 0.5F - 2 * std::numbers::pi_v<float>, 1e-5F) << "a full width is a full turn";
  EXPECT_FALSE(camera.snap.active);
  // Far more than the range allows, to reach the limit in one step. Dragging down raises the
  // pitch, and the clamp gives the limit exactly, hence EXPECT_EQ.
  input.pointer_delta = {0, 10000};
  orbit_camera_input(camera, input, std::nullopt);
  EXPECT_EQ(camera.pitch, kMaxPitch);
  input.pointer_delta = {0, -30000};
  orbit_camera_input(camera, input, std::nullopt);
  EXPECT_EQ(camera.pitch, -kMaxPitch);

  // A scaled layer divides the movement.
  OrbitCamera scaled = level();
  input.pointer_delta = {200, 0};
  // 200 pixels at scale 2 count as 100, a quarter of the width, so the yaw moves by a quarter
  // turn.
  input.layer_scale = 2;
  orbit_camera_input(scaled, input, std::nullopt);
  EXPECT_NEAR(scaled.yaw, -std::numbers::pi_v<float> / 2, 1e-5F);

  // Middle drag right moves the target left along the side axis, by tan(fov/2) · distance · 2 / height.
  OrbitCamera panned = level();
  panned.distance = 10;
  CameraInput pan;
  pan.middle_dragged = true;
  pan.image_size = {400, 300};
  pan.pointer_delta = {30, 0};
  orbit_camera_input(panned, pan, std::nullopt);
  // World units per pixel at the target's depth. The image's height, 300, is used for the
  // horizontal move too, because the field of view is vertical.
  const float k = 2 * 10 * std::tan(panned.fov_y / 2) / 300;
  EXPECT_NEAR(panned.target[0], -30 * k, 1e-5F) << "yaw 0: side is +X";
  EXPECT_NEAR(panned.target[1], 0, 1e-6F);
}

TEST(ViewportCamera, WheelAndKeys) {
  OrbitCamera camera;
  camera.near = 1;
  camera.far = 100;
  // Already at the upper limit of 100 / 2, so scrolling out must leave it unchanged.
  camera.distance = 50;
  CameraInput input;
  input.hovered = true;
  input.scroll_y = -100000;
  orbit_camera_input(camera, input, std::nullopt);
  EXPECT_EQ(camera.distance, 50) << "clamped to half the far plane";
  orbit_camera_input(camera, input, std::nullopt);
  EXPECT_EQ(camera.distance, 50);
  input.scroll_y = 100;
  orbit_camera_input(camera, input, std::nullopt);
  // Zoom is exponential, so equal wheel steps scale by equal factors: 100 units give exp(-0.2),
  // which takes 50 to about 40.94.
  EXPECT_NEAR(camera.distance, 50 * std::exp(-0.2F), 1e-4F);

  OrbitCamera walker = level();
  // The walking step follows the distance: 40 · 0.0025 = 0.1 per call.
  walker.distance = 40;
  walker.far = 100;
  CameraInput keys;
  keys.hovered = true;
  keys.w = keys.s = true;
  orbit_camera_input(walker, keys, std::nullopt);
  EXPECT_EQ(walker.target, (Vec3{0, 0, 0})) << "W and S cancel";
  keys.s = false;
  orbit_camera_input(walker, keys, std::nullopt);
  EXPECT_NEAR(walker.target[2], -0.1F, 1e-6F) << "W at yaw 0 walks towards -Z by distance · 0.0025";
  // Cleared first so that W does not add to the moves checked next.
  keys = {};
  keys.hovered = true;
  keys.up = keys.left = true;
  orbit_camera_input(walker, keys, std::nullopt);
  EXPECT_NEAR(walker.target[1], 0.1F, 1e-6F);
  EXPECT_NEAR(walker.yaw, 0.03F, 1e-6F);
  // The up and left keys stay pressed; only the hover changes, so the unchanged yaw is due to it
  // alone.
  keys.hovered = false;
  orbit_camera_input(walker, keys, std::nullopt);
  EXPECT_NEAR(walker.yaw, 0.03F, 1e-6F) << "keys need the pointer over the image";
}

TEST(ViewportCamera, DoubleClickFramesTheBoundsAndRefusesBrokenOnes) {
  CameraInput input;
  input.primary_double_clicked = true;
  OrbitCamera camera;
  // Differs from the yaw that framing sets, so an unwanted framing would be noticed.
  camera.yaw = 2;
  orbit_camera_input(camera, input, std::nullopt);
  EXPECT_EQ(camera.yaw, 2) << "no bounds, no change";

  // The box is 100 by 100 by 50 with its centre at (0, 40, 5), which becomes the target. The near
  // and far planes are the distance divided and multiplied by 100: 120.71 gives 1.2071 and 12071.
  // Yaw and pitch go to fixed values, whatever they were before.
  orbit_camera_input(camera, input, CameraBounds{{-50, -10, -20}, {50, 90, 30}});
  EXPECT_NEAR(camera.distance, 120.71068F, 1e-3F);
  EXPECT_NEAR(camera.near, 1.2071067F, 1e-5F);
  EXPECT_NEAR(camera.far, 12071.067F, 0.01F);
  EXPECT_EQ(camera.target, (Vec3{0, 40, 5}));
  EXPECT_EQ(camera.yaw, 0.7853982F);
  EXPECT_EQ(camera.pitch, 0.3F);

  // The rejected boxes have a NaN corner, an infinite corner and a minimum above the maximum on x
  // (5 against 1). Each must leave the already framed camera as it was.
  const OrbitCamera before = camera;
  for (const CameraBounds broken : {CameraBounds{{0, 0, 0}, {NAN, 1, 1}}, CameraBounds{{0, 0, 0}, {INFINITY, 1, 1}},
                                    CameraBounds{{5, 0, 0}, {1, 1, 1}}}) {
    orbit_camera_input(camera, input, broken);
    EXPECT_FALSE(camera_moved(before, camera));
  }
  // A flat box still gives a camera with room to zoom.
  orbit_camera_input(camera, input, CameraBounds{{1, 1, 1}, {1, 1, 1}});
  EXPECT_GT(camera.distance, 0);
  EXPECT_GT(camera.far, camera.near);
}

}  // namespace
