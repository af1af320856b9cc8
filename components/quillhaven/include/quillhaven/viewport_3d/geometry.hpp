#pragma once
// Geometry helpers shared by the armor viewer's and the realtime armor view's 3D viewports: the
// orientation gizmo in a corner (draw, hit test, drag and snap), thin quads for 3D lines, hit records
// of armor plates along a ray, and the filter that drops overlay lines lying on others.

#include "quillhaven/viewport_3d/shading.hpp"
#include "quillhaven/viewport_3d/vectors.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ImDrawList;

namespace quillhaven::viewport_3d {

struct ScreenPoint {
  float x = 0, y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};
struct ScreenRect {
  ScreenPoint min, max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  ScreenPoint centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
  bool contains(ScreenPoint p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

inline constexpr float kMaxPitch = 1.5607964F;  // π/2 - 0.01
inline constexpr float kSnapSeconds = 0.35F;

struct SnapAnimation {
  bool active = false;
  float from_yaw = 0, from_pitch = 0;
  float to_yaw = 0, to_pitch = 0;
  float elapsed = 0, duration = 0;  // seconds
};
// A running transition of yaw and pitch; it rides with its camera, absent while not `active`.
using CameraAnimation = SnapAnimation;

// An orbit camera: yaw 0 and pitch 0 look from +Z at the target, yaw π/2 from +X, a positive pitch
// from above. Angles in radians; the projection maps depth 0..1 from `near` to `far`.
struct OrbitCamera {
  Vec3 target{};
  float distance = 5.0F;
  float yaw = 0.7853982F;
  float pitch = 0.3F;
  float fov_y = 0.7853982F;
  float near = 0.1F;
  float far = 10000.0F;
  CameraAnimation snap{};

  Vec3 eye() const;
  Mat4 view() const;  // right-handed look-at with up +Y
  Mat4 projection(float aspect) const;
  // Looks from `eye_point` at `look_at` and returns their distance; closer than 1e-6 changes nothing.
  // Pitch is not clamped; the lens and the animation stay.
  float look_from(Vec3 eye_point, Vec3 look_at);
};

struct Ray {
  Vec3 origin{};
  Vec3 direction{};  // unit length
};

// The world-space ray under a pointer in a viewport image drawn into `rect` (screen points); none when
// the camera's matrices cannot be inverted.
std::optional<Ray> screen_point_to_ray(const OrbitCamera& camera, ScreenPoint pointer, const ScreenRect& rect);

// Column-major product a * b, and the inverse (none when singular).
Mat4 multiply(const Mat4& a, const Mat4& b);
std::optional<Mat4> invert(const Mat4& m);

// A world axis under the camera's view rotation: its right and up screen-plane components and its
// depth toward the viewer.
struct ViewAxis {
  float right = 0, up = 0, depth = 0;
};
ViewAxis view_axis(const OrbitCamera& camera, int axis);

struct GizmoEnd {
  std::uint8_t axis = 0;  // 0 X, 1 Y, 2 Z
  bool positive = true;
  friend bool operator==(const GizmoEnd&, const GizmoEnd&) = default;
};

// Where an end lies on screen: the rectangle's middle plus 22 pixels along the axis's screen direction.
ScreenPoint gizmo_end_position(const ScreenRect& rect, const OrbitCamera& camera, GizmoEnd end);

void draw_view_gizmo(ImDrawList& painter, const ScreenRect& rect, const OrbitCamera& camera,
                            std::optional<GizmoEnd> hovered);

// The nearest end within 7 pixels; ties go to the earlier of +X, -X, +Y, -Y, +Z, -Z.
std::optional<GizmoEnd> orientation_gizmo_hit(const ScreenRect& rect, const OrbitCamera& camera, ScreenPoint pointer);

// A layer's transform: layer = (screen - translation) / scale.
struct LayerTransform {
  ScreenPoint translation{};
  float scale = 1;
};

// What the viewport widget reported this frame, and the frame's pointer input.
struct GizmoInput {
  bool hovered = false, clicked = false, drag_started = false, dragged = false, drag_stopped = false;
  bool primary_pointer_event = false;         // the frame's input holds a primary-button pointer event
  bool keyboard_activation = false;           // the click came from the keyboard or accessibility
  std::optional<ScreenPoint> latest_pointer;  // screen coordinates
  std::optional<ScreenPoint> interact_pointer;
  ScreenPoint pointer_delta{};  // screen movement since the last frame
  std::optional<LayerTransform> layer;
  ScreenRect widget_rect{};
};

struct GizmoState {
  bool dragging = false;
  std::optional<GizmoEnd> hovered;
};

// Dragging from inside the gizmo's rectangle orbits the camera; a click on an end starts a snap to look
// along that axis the short way round. True when the camera changed.
bool view_gizmo_input(const GizmoInput& input, const ScreenRect& rect, OrbitCamera& camera, GizmoState& state);

// The snap target of an end: (yaw, pitch), the yaw none for ±Y, which keep the current yaw.
std::pair<std::optional<float>, float> gizmo_snap_target(GizmoEnd end);

using LineVertex = Vertex;

inline constexpr float kLineHalfWidth = 0.015F;

// Two crossed quads around the segment a-b, coloured from a's colour to b's; nothing for a zero length.
void push_line_segment_3d(std::vector<LineVertex>& vertices, std::vector<std::uint32_t>& indices, Vec3 a, Vec3 b,
                          std::array<float, 4> color_a, std::array<float, 4> color_b);

struct RayHit {
  std::uint32_t part_id = 0;
  std::uint32_t plate_index = 0;
  float distance = 0;
  Vec3 position{};
  Vec3 normal{};
};
struct Plate {
  std::string zone;
  std::string material;
  float thickness = 0;
};
struct PlateTable {
  std::uint32_t part_id = 0;
  std::vector<Plate> plates;
};
struct PlateHitRecord {
  std::string zone;
  std::string material;
  Vec3 position{};
  float thickness = 0;
  float angle_degrees = 0;
  float distance_behind_first = 0;
  friend bool operator==(const PlateHitRecord&, const PlateHitRecord&) = default;
};

// One record per hit (in ray order) whose plate is known; the angle is between the plate normal and the
// ray, 0 for a head-on hit.
std::vector<PlateHitRecord> collect_plate_hits(const std::vector<RayHit>& hits, const std::vector<PlateTable>& tables,
                                               Vec3 ray_direction);

struct OverlayLine {
  std::uint64_t identity = 0;
  Vec3 a{}, b{};
};

// True when the candidate's midpoint lies farther than `threshold` (a squared distance) from every
// accepted line other than itself.
bool overlay_line_is_apart(const std::vector<OverlayLine>& entries, float threshold, const OverlayLine& candidate);

}  // namespace quillhaven::viewport_3d
