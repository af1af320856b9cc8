/*
 * Blends the minimum and maximum ends of an ellipse by fov, then lifts its centre for some camera
 * codes; a config with no outer ellipse gives no ring.
 */
#include "dovuzeruro/game_params/camera_ring.hpp"

#include <algorithm>
#include <cmath>

namespace dovuzeruro::game_params {

// "AM" passes, but "AMB" fails because a single B, P or b vetoes the other letters; an empty code
// fails too.
bool camera_code_raises_height(std::string_view code) {
  return code.find_first_of("AMOT") != std::string_view::npos && code.find_first_of("BPb") == std::string_view::npos;
}

CameraRingShape camera_ellipse_at(const CameraEllipse& ellipse, std::string_view code, float fov, float height) {
  // NaN takes the minimum end.
  const float f = std::isnan(fov) ? 0.0F : std::clamp(fov, 0.0F, 1.0F);
  CameraRingShape shape;
  for (int i = 0; i < 3; ++i) {
    shape.center[i] = ellipse.center_min[i] + (ellipse.center_max[i] - ellipse.center_min[i]) * f;
  }
  shape.semi_x = ellipse.semi_axes_min[0] + (ellipse.semi_axes_max[0] - ellipse.semi_axes_min[0]) * f;
  shape.semi_z = ellipse.semi_axes_min[1] + (ellipse.semi_axes_max[1] - ellipse.semi_axes_min[1]) * f;
  // With a height of 3 the blended centre rises by 6.
  if (!ellipse.fixed_height && camera_code_raises_height(code)) shape.center[1] += 2 * height;
  return shape;
}

std::optional<CameraRingShape> camera_ring_at(const CameraConfig& config, float fov, float height) {
  if (!config.outer) return std::nullopt;
  return camera_ellipse_at(*config.outer, config.code, fov, height);
}

}  // namespace dovuzeruro::game_params
