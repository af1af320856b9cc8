#pragma once
// The game camera's orbit around a ship for one weapon group: an inner and an optional outer
// horizontal ellipse, each interpolated over the field-of-view range, and the letter code that decides
// whether the camera height setting raises them.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace dovuzeruro::game_params {

struct CameraEllipse {
  std::array<float, 3> center_min{};     // at FOV fraction 0
  std::array<float, 3> center_max{};     // at FOV fraction 1
  std::array<float, 2> semi_axes_min{};  // along x, along z
  std::array<float, 2> semi_axes_max{};
  bool fixed_height = false;
};

struct CameraConfig {
  std::string weapon_group;
  std::string code;
  CameraEllipse inner;
  std::optional<CameraEllipse> outer;
};

// An ellipse at one FOV fraction.
struct CameraRingShape {
  float semi_x = 0;
  float semi_z = 0;
  std::array<float, 3> center{};
  friend bool operator==(const CameraRingShape&, const CameraRingShape&) = default;
};

// One of A, M, O, T and none of B, P, b.
[[nodiscard]] bool camera_code_raises_height(std::string_view code);

// The ellipse at FOV fraction `fov` (clamped to 0..1), its centre raised by 2 `height` when the code
// asks for it and the ellipse is not of fixed height.
[[nodiscard]] CameraRingShape camera_ellipse_at(const CameraEllipse& ellipse, std::string_view code, float fov,
                                                float height);

// The outer ring; none when the configuration has no outer ellipse.
[[nodiscard]] std::optional<CameraRingShape> camera_ring_at(const CameraConfig& config, float fov, float height);

}  // namespace dovuzeruro::game_params
