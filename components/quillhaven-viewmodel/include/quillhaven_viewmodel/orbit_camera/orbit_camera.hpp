#pragma once
// The armor viewer's camera around a ship, placed the way the game does from the ship's camera
// parameters, a zoom factor and the user's yaw and pitch. Model coordinates: x and z horizontal, y up;
// angles in radians.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quillhaven_viewmodel::orbit_camera {

using Vec3 = std::array<double, 3>;
using Radii = std::array<double, 2>;  // x, z

// The second camera set of a ship, blended in by the user's secondary weight.
struct SecondaryCameraSet {
  Vec3 near_point{};
  Vec3 far_point{};
  Radii near_radii{};
  Radii far_radii{};
  std::uint8_t kind = 2;  // 2: absent; lowest bit set: no height bump
};

struct ShipCameraParams {
  std::string code;  // letters that decide the height bump
  Vec3 near_point{};
  Vec3 far_point{};
  Radii near_radii{};
  Radii far_radii{};
  bool no_bump = false;
  std::optional<SecondaryCameraSet> secondary;
};

struct CameraView {
  double yaw = 0;
  double pitch = 0;
  double secondary_weight = 0;  // used clamped to 0..1
  bool look_at_centre = false;
};

struct CameraPose {
  Vec3 eye{};
  Vec3 target{};
  Vec3 forward{};  // horizontal: y is 0
};

struct SecondaryPose {
  Vec3 centre{};
  Radii radii{};
};

// Whether the letter code raises the orbit centre: one of A, M, T, O and none of B, b, P.
[[nodiscard]] bool code_bumps_height(const std::string& code);

// The secondary set interpolated at `zoom` (clamped to 0..1), its centre raised by 2·bump under the letter
// rule unless its kind says otherwise; none when the set is absent.
[[nodiscard]] std::optional<SecondaryPose> secondary_camera_pose(const ShipCameraParams& params, double zoom,
                                                                 double bump);

[[nodiscard]] CameraPose orbit_camera_pose(const CameraView& view, const ShipCameraParams& params, double zoom,
                                           double bump, double height);

struct CameraEye {
  Vec3 eye{};
  Vec3 direction{};  // with the pitch applied; a positive pitch looks down
};
[[nodiscard]] CameraEye orbit_camera_eye(const CameraView& view, const ShipCameraParams& params, double zoom,
                                         double bump, double height);

}  // namespace quillhaven_viewmodel::orbit_camera
