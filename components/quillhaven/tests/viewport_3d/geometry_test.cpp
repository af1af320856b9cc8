#include "quillhaven/viewport_3d/geometry.hpp"

#include "../support/headless_imgui.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace quillhaven::viewport_3d;
constexpr float kPi = std::numbers::pi_v<float>;

const ScreenRect kRect{{0, 0}, {100, 100}};

TEST(GizmoGeometry, EndsFollowTheViewRotation) {
  OrbitCamera front;  // from +Z
  EXPECT_NEAR(gizmo_end_position(kRect, front, {0, true}).x, 72, 1e-4);
  EXPECT_NEAR(gizmo_end_position(kRect, front, {1, true}).y, 28, 1e-4) << "screen y grows downwards";
  EXPECT_NEAR(gizmo_end_position(kRect, front, {2, false}).x, 50, 1e-4);
  EXPECT_NEAR(view_axis(front, 2).depth, 1, 1e-6);
  OrbitCamera side;
  side.yaw = kPi / 2;  // from +X: Z now points left
  EXPECT_NEAR(gizmo_end_position(kRect, side, {2, true}).x, 28, 1e-4);
  EXPECT_NEAR(view_axis(side, 0).depth, 1, 1e-6);
}

TEST(GizmoHit, NearestWithinSevenPixelsTiesToTheEarlierEnd) {
  OrbitCamera front;
  // +Z and -Z both sit on the centre, seen end-on.
  EXPECT_EQ(orientation_gizmo_hit(kRect, front, {50, 50}), (GizmoEnd{2, true}));
  EXPECT_EQ(orientation_gizmo_hit(kRect, front, {28, 51}), (GizmoEnd{0, false}));
  EXPECT_EQ(orientation_gizmo_hit(kRect, front, {79, 50}), (GizmoEnd{0, true})) << "exactly 7 pixels counts";
  EXPECT_EQ(orientation_gizmo_hit(kRect, front, {79.5F, 50}), std::nullopt);
  OrbitCamera side;
  side.yaw = kPi / 2;
  EXPECT_EQ(orientation_gizmo_hit(kRect, side, {50, 50}), (GizmoEnd{0, true}));
}

TEST(GizmoInput, ClickSnapsTheShortWayRound) {
  struct Case {
    float yaw;
    GizmoEnd end;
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
    OrbitCamera camera;
    camera.yaw = c.yaw;
    camera.pitch = 0.3F;
    GizmoInput input;
    input.hovered = true;
    input.clicked = true;
    input.primary_pointer_event = true;
    input.latest_pointer = gizmo_end_position(kRect, camera, c.end);
    GizmoState state;
    ASSERT_EQ(orientation_gizmo_hit(kRect, camera, *input.latest_pointer), c.end) << c.yaw;
    EXPECT_TRUE(orientation_gizmo_input(input, kRect, camera, state));
    EXPECT_TRUE(camera.snap.active);
    EXPECT_NEAR(camera.snap.to_yaw - camera.snap.from_yaw, c.turn, 1e-4) << c.yaw;
    EXPECT_FLOAT_EQ(camera.snap.to_pitch, c.pitch);
    EXPECT_FLOAT_EQ(camera.snap.from_pitch, 0.3F);
    EXPECT_FLOAT_EQ(camera.snap.duration, 0.35F);
    EXPECT_EQ(camera.yaw, c.yaw) << "the animation moves the camera, not the click";
  }
}

TEST(GizmoInput, ClicksNeedAPointerEventOrKeyboardAndAPosition) {
  OrbitCamera camera;
  GizmoState state;
  GizmoInput input;
  input.clicked = true;
  input.interact_pointer = ScreenPoint{50, 50};
  EXPECT_FALSE(orientation_gizmo_input(input, kRect, camera, state)) << "no pointer event this frame";
  EXPECT_EQ(state.hovered, (GizmoEnd{2, true}));
  input.keyboard_activation = true;
  EXPECT_TRUE(orientation_gizmo_input(input, kRect, camera, state));
  camera = {};
  input.interact_pointer = ScreenPoint{NAN, 50};
  EXPECT_FALSE(orientation_gizmo_input(input, kRect, camera, state));
  EXPECT_EQ(state.hovered, std::nullopt);
  EXPECT_FALSE(camera.snap.active);
}

TEST(GizmoInput, DragOrbitsInLayerCoordinatesAndClampsPitch) {
  OrbitCamera camera;
  camera.snap.active = true;
  GizmoState state;
  GizmoInput input;
  input.hovered = true;
  input.layer = LayerTransform{{100, 0}, 2};
  input.latest_pointer = ScreenPoint{200, 100};  // layer (50, 50)
  input.drag_started = true;
  input.widget_rect = {{0, 0}, {200, 100}};
  EXPECT_TRUE(orientation_gizmo_input(input, kRect, camera, state));
  EXPECT_TRUE(state.dragging);

  input.drag_started = false;
  input.dragged = true;
  input.pointer_delta = {20, 1000};
  input.latest_pointer = ScreenPoint{5000, 5000};  // outside: a drag goes on wherever the pointer is
  EXPECT_TRUE(orientation_gizmo_input(input, kRect, camera, state));
  EXPECT_NEAR(camera.yaw, -10 * 2 * kPi / 200, 1e-5);
  EXPECT_FLOAT_EQ(camera.pitch, kMaxPitch);
  EXPECT_FALSE(camera.snap.active);

  input.dragged = false;
  input.drag_stopped = true;
  EXPECT_TRUE(orientation_gizmo_input(input, kRect, camera, state));
  EXPECT_FALSE(state.dragging);

  input = {};
  input.hovered = true;
  input.latest_pointer = ScreenPoint{500, 500};
  input.drag_started = true;
  EXPECT_FALSE(orientation_gizmo_input(input, kRect, camera, state)) << "a drag starting outside is not the gizmo's";
  EXPECT_FALSE(state.dragging);
}

TEST(GizmoDraw, PaintsEveryEndWithoutAWindow) {
  qh_test::HeadlessImGui gui;
  gui.frame([] {
    qh_test::in_plain_window([] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const int before = list->VtxBuffer.Size;
      OrbitCamera camera;
      camera.yaw = 0.7F;
      camera.pitch = 0.4F;
      draw_orientation_gizmo(*list, kRect, camera, GizmoEnd{1, false});
      EXPECT_GT(list->VtxBuffer.Size, before);
    });
  });
}

TEST(LineSegment3d, TwoCrossedQuadsOrNothing) {
  std::vector<LineVertex> vertices;
  std::vector<std::uint32_t> indices;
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
  EXPECT_TRUE(near(vertices[0].position, {0, 0, 0.015F}));
  EXPECT_TRUE(near(vertices[2].position, {0, 2, -0.015F}));
  EXPECT_TRUE(near(vertices[4].position, {0.015F, 0, 0}));
  for (const auto& v : vertices) {
    EXPECT_TRUE(near(v.normal, {0, 0, -1})) << "every vertex carries p1 as its normal";
    EXPECT_EQ(v.uv, (std::array<float, 2>{0, 0}));
  }
  EXPECT_EQ(vertices[1].color, (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(vertices[3].color, (std::array<float, 4>{0, 1, 0, 1}));

  push_line_segment_3d(vertices, indices, {0, 0, 0}, {3, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1});
  EXPECT_EQ(indices[12], 8U) << "indices continue after the vertices already present";
}

TEST(CollectPlateHits, RecordsKnownPlatesWithAngleAndDepth) {
  const std::vector<PlateTable> tables = {
      {7, {{"Bow", "Steel", 25}, {"Citadel", "Armor", 410}}}, {7, {{"shadowed", "x", 1}}}, {9, {}}};
  const std::vector<RayHit> hits = {
      {7, 1, 10.0F, {1, 2, 3}, {0, 0, -1}},
      {9, 0, 11.0F, {0, 0, 0}, {0, 0, 1}},  // no such plate
      {7, 0, 12.5F, {4, 5, 6}, {0, 0.70710678F, -0.70710678F}},
      {8, 0, 13.0F, {0, 0, 0}, {0, 0, 1}},  // no such part
  };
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
  const std::vector<OverlayLine> entries = {candidate, {2, {-5, 0, 0}, {5, 0, 0}}};
  EXPECT_TRUE(overlay_line_is_apart(entries, 0.99F, candidate));
  EXPECT_FALSE(overlay_line_is_apart(entries, 1.0F, candidate)) << "strictly greater";
  const std::vector<OverlayLine> beyond_end = {{3, {3, 1, 0}, {9, 1, 0}}, {4, {1, 4, 0}, {1, 4, 0}}};
  EXPECT_TRUE(overlay_line_is_apart(beyond_end, 3.99F, candidate)) << "projection clamped to the end point";
  EXPECT_FALSE(overlay_line_is_apart(beyond_end, 4.0F, candidate));
}

}  // namespace
