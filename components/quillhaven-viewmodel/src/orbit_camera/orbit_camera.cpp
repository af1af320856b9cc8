/*
 * Works out where an orbiting ship camera stands and looks. Zoom blends between near and far
 * settings, an optional secondary camera is mixed in by weight, and yaw places the eye on an
 * ellipse around the resulting centre. Pitch is applied last and changes the direction, not the
 * position.
 */
#include "quillhaven_viewmodel/orbit_camera/orbit_camera.hpp"

#include <algorithm>
#include <cmath>

namespace quillhaven_viewmodel::orbit_camera {
namespace {

// NaN is handled first because std::clamp would hand it back unchanged.
double clamp01(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

Vec3 lerp(const Vec3& a, const Vec3& b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
Radii lerp(const Radii& a, const Radii& b, double t) { return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t}; }

}  // namespace

// One lowering letter outweighs any raising ones: "A" gives true, "AP" and an empty code give
// false.
bool code_bumps_height(const std::string& code) {
  const bool raising = code.find_first_of("AMTO") != std::string::npos;
  const bool lowering = code.find_first_of("BbP") != std::string::npos;
  return raising && !lowering;
}

std::optional<SecondaryPose> secondary_camera_pose(const ShipCameraParams& params, double zoom, double bump) {
  if (!params.secondary || params.secondary->kind == 2) return std::nullopt;
  const auto& set = *params.secondary;
  const double z = clamp01(zoom);
  SecondaryPose pose{lerp(set.near_point, set.far_point, z), lerp(set.near_radii, set.far_radii, z)};
  // An odd kind turns the height bump off, separately from `no_bump`, which governs the main
  // centre.
  if ((set.kind & 1) == 0 && code_bumps_height(params.code)) pose.centre[1] += 2 * bump;
  return pose;
}

CameraPose orbit_camera_pose(const CameraView& view, const ShipCameraParams& params, double zoom, double bump,
                             double height) {
  const double z = clamp01(zoom);
  Vec3 centre = lerp(params.near_point, params.far_point, z);
  Radii radii = lerp(params.near_radii, params.far_radii, z);
  if (!params.no_bump && code_bumps_height(params.code)) centre[1] += 2 * bump;
  // Blended after both centres have had their own bump, so at weight 0 the main camera is
  // unchanged and at 1 the secondary replaces it.
  if (const auto secondary = secondary_camera_pose(params, zoom, bump)) {
    const double w = clamp01(view.secondary_weight);
    centre = lerp(centre, secondary->centre, w);
    radii = lerp(radii, secondary->radii, w);
  }
  CameraPose pose;
  const double y = height + centre[1];
  // At yaw 0 the eye is radii[0] from the centre along the first axis; a quarter turn puts it
  // radii[1] along the third. Eye and target share one height, so the view is level before pitch.
  pose.eye = {centre[0] + std::cos(view.yaw) * radii[0], y, centre[2] + std::sin(view.yaw) * radii[1]};
  pose.target = {centre[0], y, centre[2]};
  if (view.look_at_centre) {
    const double dx = centre[0] - pose.eye[0];
    const double dz = centre[2] - pose.eye[2];
    const double length = std::hypot(dx, dz);
    // With radii near zero the eye sits on the centre and there is no direction to normalise, so a
    // fixed one avoids a division by zero.
    pose.forward = length > 0.000001 ? Vec3{dx / length, 0, dz / length} : Vec3{0, 0, -1};
  } else {
    // Points against the yaw direction. With unequal radii this generally misses the centre, which
    // is how it differs from the branch above.
    pose.forward = {-std::cos(view.yaw), 0, -std::sin(view.yaw)};
  }
  return pose;
}

CameraEye orbit_camera_eye(const CameraView& view, const ShipCameraParams& params, double zoom, double bump,
                           double height) {
  const auto pose = orbit_camera_pose(view, params, zoom, bump, height);
  const double c = std::cos(view.pitch);
  const double s = std::sin(view.pitch);
  // The forward vector is level and of unit length, so scaling it by the cosine and subtracting
  // the sine keeps the length at 1. Positive pitch looks down.
  return {pose.eye, {c * pose.forward[0], c * pose.forward[1] - s, c * pose.forward[2]}};
}

}  // namespace quillhaven_viewmodel::orbit_camera
