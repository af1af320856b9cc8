/*
 * Moves an orbit camera from user input and projects world points onto the screen. The camera is a
 * target, a distance and two angles; dragging, scrolling and keys change these in place, and the
 * matrices are derived from them when needed. frame_camera resets them to fit a box, with clip
 * planes scaled to the distance, and the zoom limits and key speed in orbit_camera_input then
 * follow from those planes.
 */
#include "quillhaven/viewport_3d/camera.hpp"

#include "quillhaven/viewport_3d/vector_math.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillhaven::viewport_3d {

namespace {

using namespace vector_math;

constexpr float kTwoPi = 2.0F * std::numbers::pi_v<float>;
constexpr float kFrameYaw = 0.7853982F;
constexpr float kFramePitch = 0.3F;
constexpr float kFrameFov = 0.7853982F;
// This is tan(kFrameFov / 2), so the two must change together.
constexpr float kTanHalfFrameFov = 0.41421357F;
// A box thinner than this still gets a camera that can zoom.
constexpr float kMinimumExtent = 0.01F;

bool finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The side and up rows of the view rotation.
std::pair<Vec3, Vec3> side_and_up(const OrbitCamera& camera) {
  // Matrices are stored by column, so a row is read with a stride of four.
  const Mat4 view = camera.view();
  return {Vec3{view[0], view[4], view[8]}, Vec3{view[1], view[5], view[9]}};
}

}  // namespace

Vec4 transform(const Mat4& m, const Vec4& v) {
  Vec4 out{};
  for (int row = 0; row < 4; ++row) {
    out[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
  }
  return out;
}

std::optional<ScreenPoint> project_to_screen(const OrbitCamera& camera, const Vec3& point, const ScreenRect& rect) {
  const float w = rect.max.x - rect.min.x;
  const float h = rect.max.y - rect.min.y;
  const Mat4 pv = multiply(camera.projection(w / std::max(h, 1.0F)), camera.view());
  const Vec4 clip = transform(pv, {point[0], point[1], point[2], 1});
  // Points level with the eye or behind it have no screen position, and the negated test rejects
  // NaN too. Points outside rect are still returned.
  if (!(clip[3] > 0)) return std::nullopt;
  const float ndc_x = clip[0] / clip[3];
  const float ndc_y = clip[1] / clip[3];
  return ScreenPoint{rect.min.x + w * ((ndc_x + 1) * 0.5F), rect.min.y + h * ((1 - ndc_y) * 0.5F)};
}

void frame_camera(OrbitCamera& camera, const CameraBounds& bounds) {
  // A box that is not finite, or has min above max, leaves the camera untouched.
  if (!finite(bounds.min) || !finite(bounds.max)) return;
  float extent = 0;
  for (int i = 0; i < 3; ++i) {
    const float size = bounds.max[i] - bounds.min[i];
    if (size < 0 || !std::isfinite(size)) return;
    extent = std::max(extent, size);
  }
  extent = std::max(extent, kMinimumExtent);
  camera.snap.active = false;
  camera.target = scale(add(bounds.min, bounds.max), 0.5F);
  // Places the eye so that the largest side just fills the vertical view at the target's depth: a
  // side of 10 gives 5 / 0.4142, about 12.07, with near at 0.12 and far at 1207.
  camera.distance = extent * 0.5F / kTanHalfFrameFov;
  camera.yaw = kFrameYaw;
  camera.pitch = kFramePitch;
  camera.fov_y = kFrameFov;
  camera.near = camera.distance * 0.01F;
  camera.far = camera.distance * 100.0F;
}

void orbit_camera_input(OrbitCamera& camera, const CameraInput& input, const std::optional<CameraBounds>& bounds) {
  const float layer_scale = input.layer_scale > 0 && std::isfinite(input.layer_scale) ? input.layer_scale : 1.0F;
  const float dx = input.pointer_delta.x / layer_scale;
  const float dy = input.pointer_delta.y / layer_scale;
  if (input.primary_dragged) {
    const float rate = kTwoPi / std::max(input.image_size.x, 1.0F);
    camera.snap.active = false;
    camera.yaw -= dx * rate;
    camera.pitch = std::clamp(camera.pitch + dy * rate, -kMaxPitch, kMaxPitch);
  }
  if (input.middle_dragged) {
    // World units per pixel at the target's depth, so panning keeps pace with the zoom.
    const float k = 2 * camera.distance * std::tan(camera.fov_y / 2) / std::max(input.image_size.y, 1.0F);
    const auto [side, up] = side_and_up(camera);
    camera.target = sub(camera.target, scale(add(scale(side, dx), scale(up, dy)), k));
  }
  if (input.hovered) {
    if (input.scroll_y != 0 && std::isfinite(input.scroll_y)) {
      const float lower = 0.1F * camera.near;
      const float upper = std::max(lower, 0.5F * camera.far);
      camera.distance = std::clamp(camera.distance * std::exp(-0.002F * input.scroll_y), lower, upper);
    }
    // The far-plane term keeps the keys moving when zoomed in close: right after framing at
    // distance 12.07 it gives 0.060 against 0.030.
    float step = std::max(camera.distance * 0.0025F, camera.far * 0.00005F);
    if (std::isnan(step)) step = camera.distance * 0.0025F;
    const float forward = static_cast<float>(input.w) - static_cast<float>(input.s);
    const float sideways = static_cast<float>(input.d) - static_cast<float>(input.a);
    if (forward != 0 || sideways != 0) {
      const float sy = std::sin(camera.yaw), cy = std::cos(camera.yaw);
      // Yaw alone enters here, so looking up or down does not change the height.
      camera.target =
          add(camera.target, scale(add(scale({-sy, 0, -cy}, forward), scale({cy, 0, -sy}, sideways)), step));
    }
    camera.target[1] += step * (static_cast<float>(input.up) - static_cast<float>(input.down));
    camera.yaw += 0.03F * (static_cast<float>(input.left) - static_cast<float>(input.right));
  }
  // Comes last, so framing overrides whatever the same input did above.
  if (input.primary_double_clicked && bounds) frame_camera(camera, *bounds);
}

bool camera_moved(const OrbitCamera& before, const OrbitCamera& after) {
  // Angles and distance have a tolerance; the other fields listed must match exactly, and snap is
  // not compared.
  return std::abs(before.yaw - after.yaw) > 1e-6F || std::abs(before.pitch - after.pitch) > 1e-6F ||
         std::abs(before.distance - after.distance) > 1e-6F || before.target != after.target ||
         before.fov_y != after.fov_y || before.near != after.near || before.far != after.far;
}

}  // namespace quillhaven::viewport_3d
