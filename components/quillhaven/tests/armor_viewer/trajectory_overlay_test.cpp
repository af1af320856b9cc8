// The overlay of a shot: line widths by camera distance, flight paths or the entry stub, plate markers
// coloured by impact angle up to the first stop, the exit stub, the detonation markers spread across
// the line; and the caption of a camera ring.
#include "quillhaven/armor_viewer/armor_scene.hpp"
#include "quillhaven/armor_viewer/pane_scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace quillhaven::armor_viewer;
using namespace quillhaven::state::armor_viewer;
using quillhaven::viewport_3d::ViewportVertex;

// Each piece adds a fixed number of vertices, so the tests find a piece by adding up the sizes of
// those before it. The order is path or entry stub, markers with their connecting segments, exit
// stub, detonation markers.
constexpr std::size_t kRibbon = 8;      // vertices of one segment
constexpr std::size_t kMarker = 24;     // of one plate marker
// The centre comes first, then six corners.
constexpr std::size_t kDetonation = 7;  // of one detonation marker

TrajectoryDrawing straight_shot(std::size_t plates) {
  TrajectoryDrawing shot;
  shot.direction = {0, 0, -1};
  // Plates lie one unit apart along the line of fire, at z = 0, -1, -2 and so on. Their angle of
  // 10 falls in the lowest colour band unless a test changes it.
  for (std::size_t i = 0; i < plates; ++i) shot.hits.push_back({{0, 0, -static_cast<float>(i)}, 10.0F});
  return shot;
}

float distance(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(TrajectoryOverlay, LineUnitFollowsTheCameraDistanceWithinItsClamps) {
  // 100 gives 0.5, or 0.005 per unit of distance. At that rate 10 would give 0.05 and 1000 would
  // give 5, so they end on the limits 0.15 and 3. Zero and negative distances take the lower limit
  // too.
  const std::pair<float, float> cases[] = {{10, 0.15F}, {100, 0.5F}, {1000, 3.0F}, {0, 0.15F}, {-5, 0.15F}};
  for (const auto& [camera, h] : cases) EXPECT_FLOAT_EQ(trajectory_line_unit(camera), h) << camera;
  EXPECT_FLOAT_EQ(trajectory_line_unit(std::numeric_limits<float>::quiet_NaN()), 0.15F);
  // At 100 the ribbon is 0.12 x 0.5 = 0.06 wide: the stub's first quad spans it across.
  const LineMesh mesh = trajectory_mesh(straight_shot(1), {{1, 1, 1, 1}, 1.0F}, std::nullopt, 100, 1);
  // The first two vertices lie opposite each other across the ribbon, so their distance is its
  // width.
  EXPECT_NEAR(distance(mesh.vertices[0].position, mesh.vertices[1].position), 0.06F, 1e-6F);
  const LineMesh wide = trajectory_mesh(straight_shot(1), {{1, 1, 1, 1}, 2.0F}, std::nullopt, 100, 1);
  EXPECT_NEAR(distance(wide.vertices[0].position, wide.vertices[1].position), 0.12F, 1e-6F) << "the style's size";
}

TEST(TrajectoryOverlay, ImpactAngleColours) {
  using Rgb = std::array<float, 3>;
  // Both limits belong to the band above them: 29.9 is still green and 30 is not, and 45 is
  // already red. NaN is below neither limit and ends in the last band.
  const std::pair<float, Rgb> cases[] = {{0, {0.3F, 0.9F, 0.3F}},
                                         {29.9F, {0.3F, 0.9F, 0.3F}},
                                         {30, {0.9F, 0.7F, 0.2F}},
                                         {44.9F, {0.9F, 0.7F, 0.2F}},
                                         {45, {0.9F, 0.3F, 0.3F}},
                                         {89, {0.9F, 0.3F, 0.3F}},
                                         {std::numeric_limits<float>::quiet_NaN(), {0.9F, 0.3F, 0.3F}}};
  for (const auto& [angle, rgb] : cases) EXPECT_EQ(impact_angle_color(angle), rgb) << angle;
}

TEST(TrajectoryOverlay, EntryStubMarkersSegmentsAndExitStub) {
  TrajectoryDrawing shot = straight_shot(3);
  // With the 10 that the first plate keeps, the three markers show one colour of each band.
  shot.hits[1].angle = 30;
  shot.hits[2].angle = 45;
  // A path needs two points, so this arc draws nothing and must not suppress the entry stub
  // either. The span looks into shot.hits, which therefore must not grow afterwards.
  shot.ship_arcs.push_back({std::span<const Vec3>(&shot.hits[0].position, 1), 0});  // one point: no path
  const Vec4 style{0.2F, 0.4F, 0.6F, 1.0F};
  const LineMesh mesh = trajectory_mesh(shot, {style, 1.0F}, std::nullopt, 100, 0.8F);
  // Entry stub, then marker + segment, marker + segment, marker, then the exit stub.
  ASSERT_EQ(mesh.vertices.size(), kRibbon + 3 * kMarker + 2 * kRibbon + kRibbon);
  // The stub keeps the style's colour but has its own alpha of 0.9. The markers take theirs from
  // the last argument, 0.8, and the exit stub has 0.3.
  EXPECT_EQ(mesh.vertices[0].color, (Vec4{0.2F, 0.4F, 0.6F, 0.9F}));
  EXPECT_NEAR(mesh.vertices[0].position[2], 2.0F, 1e-6F) << "the stub starts 2 before the first plate";
  // A marker and the segment after it take 24 + 8 = 32 vertices, so the markers begin at 8, 40 and
  // 72.
  const auto marker = [&](std::size_t k) { return mesh.vertices[kRibbon + k * (kMarker + kRibbon)]; };
  EXPECT_EQ(marker(0).color, (Vec4{0.3F, 0.9F, 0.3F, 0.8F}));
  EXPECT_EQ(marker(1).color, (Vec4{0.9F, 0.7F, 0.2F, 0.8F}));
  EXPECT_EQ(mesh.vertices[kRibbon + 2 * (kMarker + kRibbon)].color, (Vec4{0.9F, 0.3F, 0.3F, 0.8F}));
  // The octahedron's first corner lies r = 0.15 h ahead along the direction of fire.
  EXPECT_NEAR(marker(0).position[2], -0.15F * 0.5F, 1e-6F);
  EXPECT_EQ(marker(0).normal, (Vec3{0, 1, 0}));
  const ViewportVertex& exit = mesh.vertices[mesh.vertices.size() - 1];
  EXPECT_EQ(exit.color, (Vec4{0.2F, 0.4F, 0.6F, 0.3F}));
  EXPECT_NEAR(exit.position[2], -4.0F, 1e-6F) << "the exit stub runs 2 past the last plate";
  // Every index names a vertex, and every triangle is whole.
  EXPECT_EQ(mesh.indices.size() % 3, 0U);
  for (const std::uint32_t i : mesh.indices) ASSERT_LT(i, mesh.vertices.size());
}

TEST(TrajectoryOverlay, FirstStopEndsTheMarkersAndMovesTheExitStub) {
  // The third argument is the index of the plate where the first shell stops. With 0, the mesh has
  // 8 + 24 + 8 = 40 vertices, and the plates at -1 and -2 get no marker.
  const LineMesh mesh = trajectory_mesh(straight_shot(3), {{1, 1, 1, 1}, 1.0F}, 0, 100, 1);
  ASSERT_EQ(mesh.vertices.size(), kRibbon + kMarker + kRibbon) << "one marker, no connecting segment";
  EXPECT_NEAR(mesh.vertices[kRibbon + kMarker].position[2], 0.0F, 1e-6F) << "the exit stub starts at the first plate";
  // Two units past the plate at z = 0. Without the stop the stub would run from -2 to -4.
  EXPECT_NEAR(mesh.vertices.back().position[2], -2.0F, 1e-6F);
}

TEST(TrajectoryOverlay, ShipPathsInTheShipPaletteFadeIn) {
  TrajectoryDrawing shot = straight_shot(1);
  const std::vector<Vec3> path = {{0, 5, 40}, {0, 5, 40}, {0, 3, 20}, {0, 0, 0}};  // a repeated point is skipped
  const std::vector<Vec3> lone = {{9, 9, 9}};
  // Ship index 9 wraps round to palette entry 1. The lone point adds no segment, and the arcs only
  // view path and lone, so both vectors have to outlive the drawing.
  shot.ship_arcs = {{path, 9}, {lone, 0}};
  const LineMesh mesh = trajectory_mesh(shot, {{1, 1, 1, 1}, 1.0F}, std::nullopt, 100, 1);
  ASSERT_EQ(mesh.vertices.size(), 2 * kRibbon + kMarker + kRibbon) << "two path segments, no entry stub";
  const auto& palette = quillhaven::armor_common::armor_viewer_state::ship_palette[1];
  // Four points make three steps, and the skipped one still counts: the first segment drawn is
  // step 1 of 3 with alpha 0.7 + 0.1 = 0.8, the next is step 2 with 0.9.
  EXPECT_EQ(mesh.vertices[0].color, (Vec4{palette[0], palette[1], palette[2], 0.7F + 0.3F / 3}));
  EXPECT_EQ(mesh.vertices[kRibbon].color, (Vec4{palette[0], palette[1], palette[2], 0.7F + 0.3F * 2 / 3}));
  EXPECT_NEAR(mesh.vertices[kRibbon].position[1], 3.0F, 0.05F);
}

TEST(TrajectoryOverlay, DetonationMarkersSpreadAcrossTheLine) {
  TrajectoryDrawing shot = straight_shot(1);
  shot.detonation_points = {{0, {0, 0, -1}}};
  const float h = 0.5F;
  const LineMesh one = trajectory_mesh(shot, {{1, 1, 1, 1}, 1.0F}, std::nullopt, 100, 0.5F);
  // 8 + 24 + 8 = 40: the detonation markers come after the exit stub.
  const std::size_t first = kRibbon + kMarker + kRibbon;
  ASSERT_EQ(one.vertices.size(), first + kDetonation);
  EXPECT_EQ(one.vertices[first].position, (Vec3{0, 0, -1})) << "a single marker is not moved";
  const auto& c = quillhaven::armor_common::armor_viewer_state::ship_palette[0];
  EXPECT_EQ(one.vertices[first].color, (Vec4{c[0], c[1], c[2], 0.5F}));
  // The last 24 indices are the marker's 8 triangles. They begin at the first corner, one past the
  // centre.
  EXPECT_EQ(std::vector<std::uint32_t>(one.indices.end() - 24, one.indices.end()).front(), first + 1);

  // side = D x +Y = (0, 0, -1) x (0, 1, 0) = (1, 0, 0): two markers move by -0.2 h and +0.2 h along x.
  shot.detonation_points = {{0, {0, 0, -1}}, {3, {0, 0, -1}}};
  const LineMesh two = trajectory_mesh(shot, {{1, 1, 1, 1}, 1.0F}, std::nullopt, 100, 1);
  ASSERT_EQ(two.vertices.size(), first + 2 * kDetonation);
  // With h = 0.5 the two centres lie at x = -0.1 and +0.1. Without the shift, both ships' markers
  // would cover each other at the same point.
  EXPECT_NEAR(two.vertices[first].position[0], -0.2F * h, 1e-6F);
  EXPECT_NEAR(two.vertices[first + kDetonation].position[0], 0.2F * h, 1e-6F);
  EXPECT_NEAR(distance(two.vertices[first + 1].position, two.vertices[first].position), 0.25F * h, 1e-6F);
}

TEST(TrajectoryOverlay, SteepDirectionsTakeXAsReference) {
  TrajectoryDrawing shot = straight_shot(1);
  // Makes the direction a unit vector: 0.9 squared is 0.81, and the remaining 0.19 goes to z,
  // about 0.436.
  const float s = std::sqrt(1.0F - 0.81F);
  // The limit itself already counts as steep. Nearer to vertical, the cross product with Y would
  // shrink towards zero and give the ribbon no usable side.
  shot.direction = {0, -0.9F, -s};  // |y| exactly 0.9
  const LineMesh mesh = trajectory_mesh(shot, {{1, 1, 1, 1}, 1.0F}, std::nullopt, 100, 1);
  // side = D x +X = (0, -s, 0.9): the stub's first quad spreads along it, not along x.
  const Vec3 across{mesh.vertices[1].position[0] - mesh.vertices[0].position[0],
                    mesh.vertices[1].position[1] - mesh.vertices[0].position[1],
                    mesh.vertices[1].position[2] - mesh.vertices[0].position[2]};
  EXPECT_NEAR(across[0], 0.0F, 1e-6F);
  EXPECT_NEAR(across[1], -s * 0.06F, 1e-5F);
  EXPECT_NEAR(across[2], 0.9F * 0.06F, 1e-5F);
}

TEST(TrajectoryOverlay, NoPlatesDrawNothing) {
  TrajectoryDrawing shot;
  shot.direction = {0, 0, -1};
  // A detonation point alone does not make a drawing: without a plate, the mesh stays empty.
  shot.detonation_points = {{0, {0, 0, 0}}};
  EXPECT_TRUE(trajectory_mesh(shot, {{1, 1, 1, 1}, 1.0F}, std::nullopt, 100, 1).empty());
}

TEST(TrajectoryOverlay, DrawingOfAShotRecord) {
  quillhaven::armor_common::armor_viewer_state::ShotTrajectory shot;
  shot.direction = {1, 0, 0};
  // Of the two plain numbers it is the second, 33, that becomes the angle of the hit.
  shot.plates.push_back({"Cit", "steel", {1, 2, 3}, 25, 33, 0});
  shot.arcs.push_back({{{0, 0, 0}, {1, 2, 3}}, {}, 4});
  // A stop turns into a detonation point with the ship's index and the position where its shell
  // ended.
  shot.stops.push_back({2, {5, 6, 7}});
  const TrajectoryDrawing drawing = trajectory_drawing(shot);
  ASSERT_EQ(drawing.hits.size(), 1U);
  EXPECT_EQ(drawing.hits[0].position, (Vec3{1, 2, 3}));
  EXPECT_EQ(drawing.hits[0].angle, 33.0F);
  ASSERT_EQ(drawing.ship_arcs.size(), 1U);
  EXPECT_EQ(drawing.ship_arcs[0].points.size(), 2U);
  EXPECT_EQ(drawing.ship_arcs[0].ship_index, 4U);
  ASSERT_EQ(drawing.detonation_points.size(), 1U);
  EXPECT_EQ(drawing.detonation_points[0].ship_index, 2U);
  EXPECT_EQ(drawing.direction, (Vec3{1, 0, 0}));
}

TEST(CameraRing, CaptionAndAClosedRingOf96Segments) {
  ArmorScene scene;
  dovuzeruro::game_params::CameraRing ring;
  // The ring's height is added to the base height given in the call: 10 + 1.5 = 11.5. With a half
  // axis of 2, the circle starts at x = 0.5 + 2 = 2.5.
  ring.pos_center = {0.5F, 1.5F, -1};
  ring.semi_axes = {2, 2};
  add_camera_ring(scene, 10, "Artillery", "inner", "current FOV", ring, {0, 0.9F, 1, 1}, false);
  ASSERT_EQ(scene.camera_rings.size(), 1U);
  EXPECT_EQ(scene.camera_rings[0].label, "Artillery inner (current FOV)\ny 1.50  semiH 2.00  semiV 2.00");
  ring.semi_axes = {2, 3};
  // Adds a second ring next to the first, as the calls append and do not replace. The last
  // argument asks for the centre mark.
  add_camera_ring(scene, 10, "Artillery", "inner", "current FOV", ring, {0, 0.9F, 1, 1}, true);
  EXPECT_EQ(scene.camera_rings[1].label, "Artillery inner (current FOV)\ny 1.50  semiH 2.00  semiV 3.00");
  ASSERT_EQ(scene.camera_ring_meshes.size(), 2U);
  const LineMesh& circle = scene.camera_ring_meshes[0];
  ASSERT_EQ(circle.vertices.size(), 96 * kRibbon);
  // The last segment ends where the first began, at the base height plus the ring's height: the middle
  // of each quad's end is the segment's end.
  const auto middle = [&](std::size_t a, std::size_t b) {
    const Vec3& p = circle.vertices[a].position;
    const Vec3& q = circle.vertices[b].position;
    return Vec3{(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2};
  };
  const Vec3 start = middle(0, 1);
  // Segment 95 is the last of the 96, and its vertices 2 and 3 are the far end of its first quad,
  // as 0 and 1 are the near end.
  const Vec3 end = middle(95 * kRibbon + 2, 95 * kRibbon + 3);
  EXPECT_NEAR(distance(start, end), 0.0F, 1e-5F);
  EXPECT_NEAR(distance(start, {2.5F, 11.5F, -1}), 0.0F, 1e-5F);
  EXPECT_EQ(scene.camera_ring_meshes[1].vertices.size(), 100 * kRibbon) << "with its centre mark: 4 more segments";
}

}  // namespace
