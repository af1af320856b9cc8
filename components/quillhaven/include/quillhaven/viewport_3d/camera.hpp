#pragma once
// The orbit camera on screen: where a world point lands, framing a box, and one frame's pointer and key
// input on the viewport image turned into camera moves.

#include "quillhaven/viewport_3d/geometry.hpp"
#include "quillhaven/viewport_3d/vectors.hpp"

#include <optional>

namespace quillhaven::viewport_3d {

// One homogeneous point through a column-major matrix.
[[nodiscard]] Vec4 transform(const Mat4& m, const Vec4& v);

using WorldRay = Ray;
using PickRay = Ray;
inline std::optional<Ray> viewport_pointer_ray(ScreenPoint pointer, const ScreenRect& rect, const OrbitCamera& camera) {
  return screen_point_to_ray(camera, pointer, rect);
}

// Where a world point lands in `rect`; none behind the camera.
[[nodiscard]] std::optional<ScreenPoint> project_to_screen(const OrbitCamera& camera, const Vec3& point,
                                                           const ScreenRect& rect);

struct CameraBounds {
  Vec3 min{};
  Vec3 max{};
};

// Places the camera to show the whole box: at its centre, 45 degrees round and a little above.
// Bounds that are not finite or lie inside out leave the camera as it is.
void frame_camera(OrbitCamera& camera, const CameraBounds& bounds);

// What the viewport image received this frame, as far as the camera cares.
struct CameraInput {
  bool primary_dragged = false;
  bool middle_dragged = false;
  bool hovered = false;
  bool primary_double_clicked = false;
  ScreenPoint pointer_delta{};  // points
  float layer_scale = 1;        // the zoom of the GUI layer the image lies in
  ScreenPoint image_size{};     // points
  float scroll_y = 0;           // smooth vertical scroll
  bool w = false, s = false, a = false, d = false;
  bool up = false, down = false, left = false, right = false;
};

// Orbit on a primary drag, pan on a middle drag, zoom on the wheel, walk on W A S D and the arrows,
// and frame the bounds on a primary double click.
void orbit_camera_input(OrbitCamera& camera, const CameraInput& input, const std::optional<CameraBounds>& bounds);

// Whether a move is big enough to redraw: an angle or the distance by more than 1e-6, the target at all.
[[nodiscard]] bool camera_moved(const OrbitCamera& before, const OrbitCamera& after);

}  // namespace quillhaven::viewport_3d
