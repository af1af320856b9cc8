/*
 * Holds the viewport's geometry: the axis gizmo, line quads, plate hit records, and the camera and
 * matrix arithmetic beneath them. The gizmo is drawn and hit-tested through the same end
 * positions, which come from the camera's yaw and pitch, so the two stay in step. Input on it
 * either turns the camera at once or fills in a snap. Picking goes backwards through the camera:
 * projection and view are multiplied, inverted, and used to turn a pointer into a ray. Matrices
 * are stored by column and act on column vectors.
 */
#include "quillhaven/viewport_3d/geometry.hpp"

#include "quillhaven/viewport_3d/vector_math.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quillhaven::viewport_3d {

namespace {

constexpr float kGizmoArm = 22.0F;
constexpr float kEndRadius = 7.0F;
constexpr float kHoverRadius = 9.0F;
constexpr float kLetterSize = 10.0F;
constexpr float kTwoPi = 2.0F * std::numbers::pi_v<float>;

// The order decides ties in orientation_gizmo_hit: where both ends of an axis fall on one spot,
// the positive end wins.
constexpr std::array<GizmoEnd, 6> kHitOrder = {{{0, true}, {0, false}, {1, true}, {1, false}, {2, true}, {2, false}}};

ImU32 axis_color(std::uint8_t axis) {
  switch (axis) {
    case 0: return IM_COL32(220, 70, 70, 255);
    case 1: return IM_COL32(90, 200, 90, 255);
    default: return IM_COL32(80, 130, 230, 255);
  }
}

using namespace vector_math;

ScreenPoint to_layer(ScreenPoint screen, const std::optional<LayerTransform>& layer) {
  // Undoes screen = layer * scale + translation: with scale 2 and translation 100, screen 300
  // becomes 200 / 2 = 100. With no layer, or a scale of zero, the point passes through unchanged.
  if (!layer || layer->scale == 0) return screen;
  return {(screen.x - layer->translation.x) / layer->scale, (screen.y - layer->translation.y) / layer->scale};
}

bool is_number(ScreenPoint p) { return !std::isnan(p.x) && !std::isnan(p.y); }

}  // namespace

// Gives the parts of a world axis along the camera's right, up and back directions, the same basis
// that view() builds. At yaw and pitch 0, axis 2 yields (0, 0, 1): it points straight at the
// viewer, so a larger depth means nearer.
ViewAxis view_axis(const OrbitCamera& camera, int axis) {
  const float sy = std::sin(camera.yaw), cy = std::cos(camera.yaw);
  const float sp = std::sin(camera.pitch), cp = std::cos(camera.pitch);
  const std::array<float, 3> right = {cy, 0, -sy};
  const std::array<float, 3> up = {-sp * sy, cp, -sp * cy};
  const std::array<float, 3> back = {cp * sy, sp, cp * cy};
  const auto i = static_cast<std::size_t>(std::clamp(axis, 0, 2));
  return {right[i], up[i], back[i]};
}

ScreenPoint gizmo_end_position(const ScreenRect& rect, const OrbitCamera& camera, GizmoEnd end) {
  const ViewAxis v = view_axis(camera, end.axis);
  const float sign = end.positive ? 1.0F : -1.0F;
  const ScreenPoint c = rect.centre();
  // Screen y grows downwards.
  return {c.x + kGizmoArm * sign * v.right, c.y - kGizmoArm * sign * v.up};
}

void draw_view_gizmo(ImDrawList& painter, const ScreenRect& rect, const OrbitCamera& camera,
                            std::optional<GizmoEnd> hovered) {
  struct End {
    GizmoEnd end;
    float depth;
  };
  std::vector<End> ends;
  for (std::uint8_t axis = 0; axis < 3; ++axis) {
    const float depth = view_axis(camera, axis).depth;
    ends.push_back({{axis, true}, depth});
    ends.push_back({{axis, false}, -depth});
  }
  // Far ends first, so nearer ones paint over them.
  std::stable_sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.depth < b.depth; });
  const ScreenPoint c = rect.centre();
  const ImVec2 centre(c.x, c.y);
  static constexpr std::array<const char*, 3> kLetters = {"X", "Y", "Z"};
  for (const auto& [end, depth] : ends) {
    const ScreenPoint p = gizmo_end_position(rect, camera, end);
    const ImVec2 at(p.x, p.y);
    const ImU32 color = axis_color(end.axis);
    if (end.positive) {
      painter.AddLine(centre, at, color, 2.0F);
      painter.AddCircleFilled(at, kEndRadius, color);
      const char* letter = kLetters[end.axis];
      ImFont* font = ImGui::GetFont();
      const ImVec2 size = font->CalcTextSizeA(kLetterSize, 1e9F, 0, letter);
      painter.AddText(font, kLetterSize, ImVec2(at.x - size.x / 2, at.y - size.y / 2), IM_COL32(0, 0, 0, 255), letter);
    } else {
      painter.AddCircle(at, kEndRadius, color, 0, 1.5F);
    }
    if (hovered == end) painter.AddCircle(at, kHoverRadius, IM_COL32(255, 255, 255, 255), 0, 2.0F);
  }
}

std::optional<GizmoEnd> orientation_gizmo_hit(const ScreenRect& rect, const OrbitCamera& camera, ScreenPoint pointer) {
  std::optional<GizmoEnd> best;
  float best_distance = std::numeric_limits<float>::infinity();
  for (const GizmoEnd end : kHitOrder) {
    const ScreenPoint p = gizmo_end_position(rect, camera, end);
    const float distance = std::hypot(pointer.x - p.x, pointer.y - p.y);
    // Overlapping ends are told apart by distance on screen, not by depth.
    if (distance <= kEndRadius && distance < best_distance) {
      best = end;
      best_distance = distance;
    }
  }
  return best;
}

// Angles that bring the chosen end round to face the viewer. For the vertical axis any yaw would
// do, so none is returned and the caller keeps the current one; pitch goes to kMaxPitch, the limit
// that dragging has as well.
std::pair<std::optional<float>, float> gizmo_snap_target(GizmoEnd end) {
  constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
  switch (end.axis) {
    case 0: return {end.positive ? kHalfPi : -kHalfPi, 0.0F};
    case 1: return {std::nullopt, end.positive ? kMaxPitch : -kMaxPitch};
    default: return {end.positive ? 0.0F : std::numbers::pi_v<float>, 0.0F};
  }
}

// Returns true when the gizmo has taken the input, by a drag or by a click on an end. Hover is
// worked out first because the click below relies on state.hovered from this same call.
bool view_gizmo_input(const GizmoInput& input, const ScreenRect& rect, OrbitCamera& camera, GizmoState& state) {
  std::optional<ScreenPoint> pointer;
  if (input.hovered && input.latest_pointer) {
    pointer = to_layer(*input.latest_pointer, input.layer);
  } else {
    pointer = input.interact_pointer;
  }
  if (pointer && !is_number(*pointer)) pointer.reset();

  state.hovered = pointer ? orientation_gizmo_hit(rect, camera, *pointer) : std::nullopt;
  // A drag must begin inside rect, but then goes on wherever the pointer moves, as dragging stays
  // set until drag_stopped.
  if (pointer && rect.contains(*pointer) && input.drag_started) state.dragging = true;

  if (state.dragging) {
    if (input.dragged) {
      const float layer_scale = input.layer && input.layer->scale != 0 ? input.layer->scale : 1.0F;
      // A drag across the whole widget, not the small gizmo, makes one full turn.
      const float rate = kTwoPi / std::max(input.widget_rect.width(), 1.0F);
      camera.snap.active = false;
      camera.yaw -= input.pointer_delta.x / layer_scale * rate;
      camera.pitch = std::clamp(camera.pitch + input.pointer_delta.y / layer_scale * rate, -kMaxPitch, kMaxPitch);
    }
    // The last movement is applied before the drag ends, and this call still counts as taken.
    if (input.drag_stopped) state.dragging = false;
    return true;
  }

  const bool click = input.clicked && pointer && (input.keyboard_activation || input.primary_pointer_event);
  if (!click || !state.hovered) return false;
  const auto [target_yaw, target_pitch] = gizmo_snap_target(*state.hovered);
  // Yaw can grow past a full turn, so the difference is reduced to the short way round, above -pi
  // and up to pi. From yaw 3.0 to -1.571 it is -4.571, then 1.712 after adding a turn; the snap
  // ends at 4.712, the same heading as -1.571.
  float d = std::fmod(target_yaw.value_or(camera.yaw) - camera.yaw, kTwoPi);
  if (d < 0) d += kTwoPi;
  if (d > std::numbers::pi_v<float>) d -= kTwoPi;
  // Records the start and end angles; yaw and pitch themselves stay as they are in this call.
  camera.snap = {true, camera.yaw, camera.pitch, camera.yaw + d, target_pitch, 0.0F, kSnapSeconds};
  return true;
}

// Builds a line as two quads crossed along its length, so one still shows when the other is seen
// edge-on. Appends 8 vertices and 12 indices, or nothing if the ends nearly coincide or the length
// is NaN.
void push_line_segment_3d(std::vector<LineVertex>& vertices, std::vector<std::uint32_t>& indices, Vec3 a, Vec3 b,
                          std::array<float, 4> color_a, std::array<float, 4> color_b) {
  const Vec3 d = sub(b, a);
  const float length = std::sqrt(dot(d, d));
  if (!(length >= 1e-9F)) return;
  const Vec3 dir = scale(d, 1.0F / length);
  // The reference must not be nearly parallel to the line, or the cross product shrinks to
  // nothing. A vertical line has |dir[1]| = 1 and so takes the X axis.
  const Vec3 reference = std::abs(dir[1]) < 0.9F ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
  const Vec3 p1 = normalise(cross(dir, reference));
  const Vec3 p2 = normalise(cross(dir, p1));
  for (const Vec3 side : {p1, p2}) {
    const Vec3 offset = scale(side, kLineHalfWidth);
    // Indices count from the current end of the buffer, so several lines can share it.
    const auto n = static_cast<std::uint32_t>(vertices.size());
    vertices.push_back({sub(a, offset), p1, color_a, {}});
    vertices.push_back({add(a, offset), p1, color_a, {}});
    vertices.push_back({add(b, offset), p1, color_b, {}});
    vertices.push_back({sub(b, offset), p1, color_b, {}});
    indices.insert(indices.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
  }
}

std::vector<PlateHitRecord> collect_plate_hits(const std::vector<RayHit>& hits, const std::vector<PlateTable>& tables,
                                               Vec3 ray_direction) {
  std::vector<PlateHitRecord> out;
  if (hits.empty()) return out;
  // Distances are given relative to the first hit, even if that one is skipped below: hits at 40
  // and 43.5 give 0 and 3.5.
  const float reference = hits.front().distance;
  for (const auto& hit : hits) {
    const auto table =
        std::find_if(tables.begin(), tables.end(), [&](const PlateTable& t) { return t.part_id == hit.part_id; });
    // Hits on a part without a table, or with a plate index past its end, are left out of the
    // result.
    if (table == tables.end() || hit.plate_index >= table->plates.size()) continue;
    const Plate& plate = table->plates[hit.plate_index];
    // The absolute value treats both faces alike. Rounding can lift the product of two unit
    // vectors just over 1, where acos gives NaN, hence the cap. A cosine of 1 gives 0 degrees, a
    // head-on hit, and 0.5 gives 60.
    const float cosine = std::min(std::abs(dot(hit.normal, ray_direction)), 1.0F);
    out.push_back({plate.zone, plate.material, hit.position, plate.thickness, std::acos(cosine) * 57.29578F,
                   hit.distance - reference});
  }
  return out;
}

// Tells whether the candidate's midpoint is farther than threshold from the other entries. The
// threshold is compared with a squared distance, so half a unit is passed as 0.25. With no other
// entries, nearest keeps the float maximum and the line counts as apart.
bool overlay_line_is_apart(const std::vector<OverlayLine>& entries, float threshold, const OverlayLine& candidate) {
  const Vec3 mid = scale(add(candidate.a, candidate.b), 0.5F);
  float nearest = std::numeric_limits<float>::max();
  for (const auto& entry : entries) {
    // An entry with the same identity may be the candidate itself, which would otherwise block its
    // own line.
    if (entry.identity == candidate.identity) continue;
    nearest = std::min(nearest, squared_distance_to_segment(mid, entry.a, entry.b));
  }
  return nearest > threshold;
}

}  // namespace quillhaven::viewport_3d

namespace quillhaven::viewport_3d {

Vec3 OrbitCamera::eye() const {
  const float cp = std::cos(pitch);
  return add(target, scale(Vec3{cp * std::sin(yaw), std::sin(pitch), cp * std::cos(yaw)}, distance));
}

Mat4 OrbitCamera::view() const {
  const Vec3 from = eye();
  const Vec3 f = normalise(sub(target, from));
  const Vec3 s = normalise(cross(f, Vec3{0, 1, 0}));
  const Vec3 u = cross(s, f);
  // The third row is -f, so the camera looks along its own -Z. The last column moves the eye to
  // the origin.
  return {s[0], u[0], -f[0], 0, s[1],          u[1],          -f[1],        0,
          s[2], u[2], -f[2], 0, -dot(s, from), -dot(u, from), dot(f, from), 1};
}

Mat4 OrbitCamera::projection(float aspect) const {
  const float f = 1.0F / std::tan(fov_y / 2);
  Mat4 m{};
  m[0] = f / aspect;
  m[5] = f;
  // Maps the near plane to depth 0 and the far plane to 1, the two depths screen_point_to_ray
  // unprojects. m[11] makes clip w the distance ahead of the eye, whose sign project_to_screen
  // tests.
  m[10] = far / (near - far);
  m[11] = -1;
  m[14] = near * far / (near - far);
  return m;
}

// Works out the angles and distance that make eye() return eye_point. Points closer together than
// 1e-6 give no direction, so the camera stays as it was and just the length is returned.
float OrbitCamera::look_from(Vec3 eye_point, Vec3 look_at) {
  const Vec3 d = sub(eye_point, look_at);
  const float length = std::sqrt(dot(d, d));
  if (!(length >= 1e-6F)) return length;
  target = look_at;
  distance = length;
  pitch = std::asin(std::clamp(d[1] / length, -1.0F, 1.0F));
  yaw = std::atan2(d[0], d[2]);
  return length;
}

// The result applies b first and then a, which is why projection is passed before view.
Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 out{};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k)
        sum += a[static_cast<std::size_t>(k * 4 + row)] * b[static_cast<std::size_t>(column * 4 + k)];
      out[static_cast<std::size_t>(column * 4 + row)] = sum;
    }
  }
  return out;
}

std::optional<Mat4> invert(const Mat4& m) {
  // Cofactor expansion in double, so that a far plane of 10000 keeps its precision.
  std::array<double, 16> a{};
  for (std::size_t i = 0; i < 16; ++i) a[i] = m[i];
  std::array<double, 16> inv{};
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] -
           a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] +
           a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] -
           a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] +
            a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
            a[8] * a[2] * a[5];
  // Row 0 of the cofactor matrix times column 0 of m gives the determinant. An exact zero or a
  // non-finite value is refused; a tiny determinant is still divided by.
  const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  Mat4 out{};
  for (std::size_t i = 0; i < 16; ++i) out[i] = static_cast<float>(inv[i] / det);
  return out;
}

std::optional<Ray> screen_point_to_ray(const OrbitCamera& camera, ScreenPoint pointer, const ScreenRect& rect) {
  const float w = rect.width(), h = rect.height();
  const auto inverse = invert(multiply(camera.projection(w / std::max(h, 1.0F)), camera.view()));
  if (!inverse) return std::nullopt;
  // Reverses the mapping of project_to_screen: the centre of rect becomes (0, 0) and its top left
  // corner (-1, 1).
  const float ndc_x = 2 * ((pointer.x - rect.min.x) / w) - 1;
  const float ndc_y = 1 - 2 * ((pointer.y - rect.min.y) / h);
  const auto unproject = [&](float depth) -> std::optional<Vec3> {
    const Mat4& m = *inverse;
    const float x = m[0] * ndc_x + m[4] * ndc_y + m[8] * depth + m[12];
    const float y = m[1] * ndc_x + m[5] * ndc_y + m[9] * depth + m[13];
    const float z = m[2] * ndc_x + m[6] * ndc_y + m[10] * depth + m[14];
    const float q = m[3] * ndc_x + m[7] * ndc_y + m[11] * depth + m[15];
    if (!(std::abs(q) >= 1e-10F)) return std::nullopt;
    return Vec3{x / q, y / q, z / q};
  };
  const auto near_point = unproject(0), far_point = unproject(1);
  if (!near_point || !far_point) return std::nullopt;
  const Vec3 d = sub(*far_point, *near_point);
  const float length = std::sqrt(dot(d, d));
  if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
  // The ray starts on the near plane, not at the eye, so distances along it count from there.
  return Ray{*near_point, scale(d, 1.0F / length)};
}

}  // namespace quillhaven::viewport_3d
