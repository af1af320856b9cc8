/*
 * Checks the viewport's geometry functions against worked numbers: the orientation gizmo, line
 * quads, plate hits, overlay line spacing and the orbit camera. The gizmo tests share one small
 * rect and mostly a camera with yaw and pitch zero, so expected pixels follow directly from the
 * rect's centre. Input tests fill a GizmoInput as one frame would, pass it to view_gizmo_input,
 * then look at the return value, the camera and the GizmoState that carries hover and drag from
 * call to call. The camera tests check that eye, view, projection and screen ray agree with one
 * another.
 */
#include "quillhaven/viewport_3d/geometry.hpp"

#include "../support/headless_imgui.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace quillhaven::viewport_3d;
constexpr float kPi = std::numbers::pi_v<float>;

// The centre is (50, 50), and an end seen side-on lies 22 pixels from it, which gives the 72 and
// 28 in the tests below.
const ScreenRect kRect{{0, 0}, {100, 100}};

// Looking from +Z, level with the target.
OrbitCamera level_camera() {
  OrbitCamera camera;
  camera.yaw = 0;
  camera.pitch = 0;
  return camera;
}

TEST(GizmoGeometry, EndsFollowTheViewRotation) {
  OrbitCamera front = level_camera();  // from +Z
  EXPECT_NEAR(gizmo_end_position(kRect, front, {0, true}).x, 72, 1e-4);
  EXPECT_NEAR(gizmo_end_position(kRect, front, {1, true}).y, 28, 1e-4) << "screen y grows downwards";
  EXPECT_NEAR(gizmo_end_position(kRect, front, {2, false}).x, 50, 1e-4);
  // Depth 1 means the axis points straight at the viewer, so its ends project onto the centre.
  EXPECT_NEAR(view_axis(front, 2).depth, 1, 1e-6);
  OrbitCamera side = level_camera();
  side.yaw = kPi / 2;  // from +X: Z now points left
  EXPECT_NEAR(gizmo_end_position(kRect, side, {2, true}).x, 28, 1e-4);
  EXPECT_NEAR(view_axis(side, 0).depth, 1, 1e-6);
}

TEST(GizmoHit, NearestWithinSevenPixelsTiesToTheEarlierEnd) {
  OrbitCamera front = level_camera();
  // +Z and -Z both sit on the centre, seen end-on.
  EXPECT_EQ(orientation_gizmo_hit(kRect, front, {50, 50}), (GizmoEnd{2, true}));
  EXPECT_EQ(orientation_gizmo_hit(kRect, front, {28, 51}), (GizmoEnd{0, false}));
  EXPECT_EQ(orientation_gizmo_hit(kRect, front, {79, 50}), (GizmoEnd{0, true})) << "exactly 7 pixels counts";
  EXPECT_EQ(orientation_gizmo_hit(kRect, front, {79.5F, 50}), std::nullopt);
  OrbitCamera side = level_camera();
  side.yaw = kPi / 2;
  // From +X both X ends overlap at the centre, and the tie again goes to the positive one.
  EXPECT_EQ(orientation_gizmo_hit(kRect, side, {50, 50}), (GizmoEnd{0, true}));
}

// A click on an end starts a snap to the view from that end. From yaw -3 to pi/2 is 4.57 the long
// way, so a full circle comes off and the camera turns by -1.71. A Y end changes the pitch and
// leaves the yaw alone.
TEST(GizmoInput, ClickSnapsTheShortWayRound) {
  struct Case {
    float yaw;
    GizmoEnd end;
    // Signed change of yaw. The snap's to_yaw may therefore leave the range -pi to pi: -3 - 1.71
    // is -4.71.
    float turn;
    float pitch;
  };
  const std::vector<Case> cases = {
      {0.5F, {2, false}, kPi - 0.5F, 0},
      {-3.0F, {0, true}, kPi / 2 + 3.0F - 2 * kPi, 0},  // about -1.71, through -π
      {1.0F, {1, true}, 0, kMaxPitch},
      {1.0F, {1, false}, 0, -kMaxPitch},
      {0.2F, {0, false}, -kPi / 2 - 0.2F, 0},
  };
  for (const auto& c : cases) {
    OrbitCamera camera = level_camera();
    camera.yaw = c.yaw;
    camera.pitch = 0.3F;
    GizmoInput input;
    input.hovered = true;
    input.clicked = true;
    input.primary_pointer_event = true;
    // The pointer goes where this camera draws the end, so yaw and pitch must be set first. The
    // ASSERT below confirms that no other end claims the spot.
    input.latest_pointer = gizmo_end_position(kRect, camera, c.end);
    GizmoState state;
    ASSERT_EQ(orientation_gizmo_hit(kRect, camera, *input.latest_pointer), c.end) << c.yaw;
    EXPECT_TRUE(view_gizmo_input(input, kRect, camera, state));
    EXPECT_TRUE(camera.snap.active);
    EXPECT_NEAR(camera.snap.to_yaw - camera.snap.from_yaw, c.turn, 1e-4) << c.yaw;
    EXPECT_FLOAT_EQ(camera.snap.to_pitch, c.pitch);
    EXPECT_FLOAT_EQ(camera.snap.from_pitch, 0.3F);
    EXPECT_FLOAT_EQ(camera.snap.duration, 0.35F);
    EXPECT_EQ(camera.yaw, c.yaw) << "the animation moves the camera, not the click";
  }
}

TEST(GizmoInput, ClicksNeedAPointerEventOrKeyboardAndAPosition) {
  OrbitCamera camera = level_camera();
  GizmoState state;
  GizmoInput input;
  input.clicked = true;
  // This position alone is enough to update the hover, but the click counts only once
  // keyboard_activation is set.
  input.interact_pointer = ScreenPoint{50, 50};
  EXPECT_FALSE(view_gizmo_input(input, kRect, camera, state)) << "no pointer event this frame";
  EXPECT_EQ(state.hovered, (GizmoEnd{2, true}));
  input.keyboard_activation = true;
  EXPECT_TRUE(view_gizmo_input(input, kRect, camera, state));
  // A fresh camera, so that the last check sees only what the NaN click does. The accepted click
  // may have left a snap running.
  camera = {};
  input.interact_pointer = ScreenPoint{NAN, 50};
  EXPECT_FALSE(view_gizmo_input(input, kRect, camera, state));
  EXPECT_EQ(state.hovered, std::nullopt);
  EXPECT_FALSE(camera.snap.active);
}

// One input and one state go through start, move and stop in that order. Each step's flag is
// cleared before the next call, as a call stands for one frame.
TEST(GizmoInput, DragOrbitsInLayerCoordinatesAndClampsPitch) {
  OrbitCamera camera = level_camera();
  // A running snap has to give way to the drag, or both would steer the camera.
  camera.snap.active = true;
  GizmoState state;
  GizmoInput input;
  input.hovered = true;
  // An offset of (100, 0) and a scale of 2 turn (200, 100) into ((200 - 100) / 2, 100 / 2) = (50,
  // 50).
  input.layer = LayerTransform{{100, 0}, 2};
  input.latest_pointer = ScreenPoint{200, 100};  // layer (50, 50)
  input.drag_started = true;
  input.widget_rect = {{0, 0}, {200, 100}};
  EXPECT_TRUE(view_gizmo_input(input, kRect, camera, state));
  EXPECT_TRUE(state.dragging);

  input.drag_started = false;
  input.dragged = true;
  // The delta is divided by the scale as well, so 20 becomes 10 layer pixels. With a widget 200
  // wide, yaw changes by -10 * 2 pi / 200, about -0.314. The 1000 in y runs past the pitch range
  // and stops at kMaxPitch.
  input.pointer_delta = {20, 1000};
  input.latest_pointer = ScreenPoint{5000, 5000};  // outside: a drag goes on wherever the pointer is
  EXPECT_TRUE(view_gizmo_input(input, kRect, camera, state));
  EXPECT_NEAR(camera.yaw, -10 * 2 * kPi / 200, 1e-5);
  EXPECT_FLOAT_EQ(camera.pitch, kMaxPitch);
  EXPECT_FALSE(camera.snap.active);

  input.dragged = false;
  input.drag_stopped = true;
  EXPECT_TRUE(view_gizmo_input(input, kRect, camera, state));
  EXPECT_FALSE(state.dragging);

  input = {};
  input.hovered = true;
  input.latest_pointer = ScreenPoint{500, 500};
  input.drag_started = true;
  EXPECT_FALSE(view_gizmo_input(input, kRect, camera, state)) << "a drag starting outside is not the gizmo's";
  EXPECT_FALSE(state.dragging);
}

TEST(GizmoDraw, PaintsEveryEndWithoutAWindow) {
  qh_test::HeadlessImGui gui;
  gui.frame([] {
    qh_test::in_plain_window([] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      // The list may already hold vertices from the window itself, so only growth is checked.
      const int before = list->VtxBuffer.Size;
      OrbitCamera camera = level_camera();
      camera.yaw = 0.7F;
      camera.pitch = 0.4F;
      draw_view_gizmo(*list, kRect, camera, GizmoEnd{1, false});
      EXPECT_GT(list->VtxBuffer.Size, before);
    });
  });
}

TEST(LineSegment3d, TwoCrossedQuadsOrNothing) {
  std::vector<LineVertex> vertices;
  std::vector<std::uint32_t> indices;
  // Start equals end, which leaves no direction to build quads along, so both lists stay
  // untouched.
  push_line_segment_3d(vertices, indices, {1, 1, 1}, {1, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1});
  EXPECT_TRUE(vertices.empty());
  EXPECT_TRUE(indices.empty());

  // Along Y: X is the reference, so p1 = Y × X = -Z and p2 = Y × -Z = -X.
  push_line_segment_3d(vertices, indices, {0, 0, 0}, {0, 2, 0}, {1, 0, 0, 1}, {0, 1, 0, 1});
  ASSERT_EQ(vertices.size(), 8U);
  EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  const auto near = [](std::array<float, 3> v, std::array<float, 3> w) {
    for (int i = 0; i < 3; ++i) {
      if (std::abs(v[i] - w[i]) > 1e-6F) return false;
    }
    return true;
  };
  // Vertex 0 is start - 0.015 * p1, and as p1 is -Z its z is +0.015. Vertex 2 is the opposite
  // corner, end + 0.015 * p1. Vertex 4 opens the second quad with start - 0.015 * p2.
  EXPECT_TRUE(near(vertices[0].position, {0, 0, 0.015F}));
  EXPECT_TRUE(near(vertices[2].position, {0, 2, -0.015F}));
  EXPECT_TRUE(near(vertices[4].position, {0.015F, 0, 0}));
  for (const auto& v : vertices) {
    EXPECT_TRUE(near(v.normal, {0, 0, -1})) << "every vertex carries p1 as its normal";
    EXPECT_EQ(v.uv, (std::array<float, 2>{0, 0}));
  }
  // Corners 0 and 1 of a quad belong to the start and 2 and 3 to the end, so the colour blends
  // along the line.
  EXPECT_EQ(vertices[1].color, (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(vertices[3].color, (std::array<float, 4>{0, 1, 0, 1}));

  push_line_segment_3d(vertices, indices, {0, 0, 0}, {3, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1});
  EXPECT_EQ(indices[12], 8U) << "indices continue after the vertices already present";
}

TEST(CollectPlateHits, RecordsKnownPlatesWithAngleAndDepth) {
  // Part 7 is listed twice and the first table wins, so "shadowed" must not turn up in a record.
  const std::vector<PlateTable> tables = {
      {7, {{"Bow", "Steel", 25}, {"Citadel", "Armor", 410}}}, {7, {{"shadowed", "x", 1}}}, {9, {}}};
  const std::vector<RayHit> hits = {
      {7, 1, 10.0F, {1, 2, 3}, {0, 0, -1}},
      {9, 0, 11.0F, {0, 0, 0}, {0, 0, 1}},  // no such plate
      {7, 0, 12.5F, {4, 5, 6}, {0, 0.70710678F, -0.70710678F}},
      {8, 0, 13.0F, {0, 0, 0}, {0, 0, 1}},  // no such part
  };
  // The dot products with the ray are -1 and -0.7071, which give 0 and 45 degrees. The second
  // record lies 12.5 - 10 = 2.5 behind the first.
  const auto records = collect_plate_hits(hits, tables, {0, 0, 1});
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].zone, "Citadel");
  EXPECT_EQ(records[0].material, "Armor");
  EXPECT_FLOAT_EQ(records[0].thickness, 410);
  EXPECT_FLOAT_EQ(records[0].angle_degrees, 0);
  EXPECT_FLOAT_EQ(records[0].distance_behind_first, 0);
  EXPECT_EQ(records[1].zone, "Bow");
  EXPECT_NEAR(records[1].angle_degrees, 45, 1e-3);
  EXPECT_FLOAT_EQ(records[1].distance_behind_first, 2.5F);
  EXPECT_EQ(records[1].position, (Vec3{4, 5, 6}));
  EXPECT_TRUE(collect_plate_hits({}, tables, {0, 0, 1}).empty());
}

TEST(OverlayLineIsApart, ComparesTheMidpointWithOtherLines) {
  const OverlayLine candidate{1, {0, 1, 0}, {2, 1, 0}};  // midpoint (1, 1, 0)
  EXPECT_TRUE(overlay_line_is_apart({candidate}, 0.5F, candidate)) << "alone it is kept";
  // The candidate is in the list itself and has to be skipped, since its distance to itself is 0.
  // The other line passes 1 below the midpoint.
  const std::vector<OverlayLine> entries = {candidate, {2, {-5, 0, 0}, {5, 0, 0}}};
  EXPECT_TRUE(overlay_line_is_apart(entries, 0.99F, candidate));
  EXPECT_FALSE(overlay_line_is_apart(entries, 1.0F, candidate)) << "strictly greater";
  const std::vector<OverlayLine> beyond_end = {{3, {3, 1, 0}, {9, 1, 0}}, {4, {1, 4, 0}, {1, 4, 0}}};
  EXPECT_TRUE(overlay_line_is_apart(beyond_end, 3.99F, candidate)) << "projection clamped to the end point";
  EXPECT_FALSE(overlay_line_is_apart(beyond_end, 4.0F, candidate));
}

TEST(OrbitCamera, LooksFromAnEyeAndBackWithinPrecision) {
  OrbitCamera camera;
  camera.target = {1, 2, 3};
  camera.distance = 4;
  camera.yaw = kPi / 2;
  camera.pitch = 0;
  EXPECT_NEAR(camera.eye()[0], 5, 1e-5) << "yaw pi/2 looks from +X";
  EXPECT_NEAR(camera.eye()[1], 2, 1e-5);
  EXPECT_NEAR(camera.eye()[2], 3, 1e-5);

  const Vec3 eye{-7.5F, 12, 40};
  const Vec3 target{3, -1, 2};
  const float distance = camera.look_from(eye, target);
  EXPECT_NEAR(distance, std::sqrt(10.5F * 10.5F + 13 * 13 + 38 * 38), 1e-4);
  EXPECT_NEAR(camera.eye()[0], eye[0], 1e-4);
  EXPECT_NEAR(camera.eye()[1], eye[1], 1e-4);
  EXPECT_NEAR(camera.eye()[2], eye[2], 1e-4);
  EXPECT_EQ(camera.target, target);

  const float fov = camera.fov_y, near = camera.near, far = camera.far;
  // The eye is 10 straight above the target (3, -1, 2).
  camera.look_from({3, 9, 2}, target);
  EXPECT_FLOAT_EQ(camera.pitch, kPi / 2) << "straight above, not clamped";
  EXPECT_EQ(camera.fov_y, fov);
  EXPECT_EQ(camera.near, near);
  EXPECT_EQ(camera.far, far);

  const OrbitCamera before = camera;
  // About 5e-7 apart, eye and target are too close to give a direction. The distance is still
  // returned, but the camera keeps its old values.
  EXPECT_LT(camera.look_from({3, -1, 2.0000005F}, target), 1e-6F);
  EXPECT_EQ(camera.target, before.target);
  EXPECT_EQ(camera.distance, before.distance);
  EXPECT_EQ(camera.yaw, before.yaw);
  EXPECT_EQ(camera.pitch, before.pitch);
}

// A point on the view axis at the near plane lands at depth 0, at the far plane at depth 1; the corners
// of the view frustum at the near plane span the field of view.
TEST(OrbitCamera, ProjectionMapsNearAndFarToZeroAndOne) {
  OrbitCamera camera;
  camera.near = 0.5F;
  camera.far = 2000;
  const float aspect = 1.5F;
  const Mat4 p = camera.projection(aspect);
  // Clip z over clip w for a point on the view axis. The matrix is column-major: entries 10 and 14
  // belong to the z row, 11 to the w row.
  const auto depth = [&](float z) { return (p[10] * z + p[14]) / (p[11] * z); };
  EXPECT_NEAR(depth(-0.5F), 0, 1e-6);
  EXPECT_NEAR(depth(-2000), 1, 1e-6);
  const float half_height = std::tan(camera.fov_y / 2);
  EXPECT_NEAR(p[5] * half_height, 1, 1e-6) << "the top edge of the view is ndc y 1";
  EXPECT_NEAR(p[0] * half_height * aspect, 1, 1e-6);
  // The view matrix puts the eye at the origin and the target straight ahead on -Z.
  const Mat4 v = camera.view();
  const Vec3 t = camera.target;
  EXPECT_NEAR(v[0] * t[0] + v[4] * t[1] + v[8] * t[2] + v[12], 0, 1e-5);
  EXPECT_NEAR(v[1] * t[0] + v[5] * t[1] + v[9] * t[2] + v[13], 0, 1e-5);
  EXPECT_NEAR(v[2] * t[0] + v[6] * t[1] + v[10] * t[2] + v[14], -camera.distance, 1e-5);
}

TEST(OrbitCamera, RayUnderTheCentreGoesThroughTheTarget) {
  OrbitCamera camera;
  camera.target = {10, -2, 5};
  camera.distance = 80;
  // The rect does not start at the origin, so a ray that ignored rect.min would miss the target.
  const ScreenRect rect{{100, 50}, {740, 530}};
  const auto ray = screen_point_to_ray(camera, rect.centre(), rect);
  ASSERT_TRUE(ray);
  const Vec3 eye = camera.eye();
  EXPECT_NEAR(ray->direction[0], (camera.target[0] - eye[0]) / camera.distance, 1e-4);
  EXPECT_NEAR(ray->direction[1], (camera.target[1] - eye[1]) / camera.distance, 1e-4);
  EXPECT_NEAR(ray->direction[2], (camera.target[2] - eye[2]) / camera.distance, 1e-4);
  // It starts on the near plane, `near` in front of the eye.
  const float dx = ray->origin[0] - eye[0], dy = ray->origin[1] - eye[1], dz = ray->origin[2] - eye[2];
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), camera.near, 1e-3);

  // The top edge's middle looks up by half the field of view.
  const auto top = screen_point_to_ray(camera, {rect.centre().x, rect.min.y}, rect);
  ASSERT_TRUE(top);
  // The dot product is the cosine of the angle only because both directions have unit length.
  const float cosine = top->direction[0] * ray->direction[0] + top->direction[1] * ray->direction[1] +
                       top->direction[2] * ray->direction[2];
  EXPECT_NEAR(std::acos(cosine), camera.fov_y / 2, 1e-4);
  EXPECT_GT(top->direction[1], ray->direction[1]);

  OrbitCamera flat = camera;
  flat.fov_y = 0;  // no projection to invert
  EXPECT_FALSE(screen_point_to_ray(flat, rect.centre(), rect));
}

}  // namespace
