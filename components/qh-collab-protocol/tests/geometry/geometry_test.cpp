#include "qh_collab_protocol/geometry/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qh_collab_protocol::geometry {
namespace {

TEST(ArrowTipDirection, FollowsTheLastSegmentsByWeight) {
  struct Case {
    const char* what;
    std::vector<Point> points;
    Point expected;
  };
  const Case cases[] = {
      {"empty", {}, {1, 0}},
      {"one point", {{5, 5}}, {1, 0}},
      {"along x", {{0, 0}, {10, 0}}, {1, 0}},
      {"along y", {{0, 0}, {0, 10}}, {0, 1}},
      {"all coincide", {{3, 3}, {3, 3}, {3, 3}}, {1, 0}},
      {"last segment outweighs the one before", {{0, 0}, {10, 0}, {0, 0}}, {-1, 0}},
      // The tip segment is skipped but still counts: the one before it weighs 1/2, the first 1/3.
      {"tiny tip segment", {{0, 0}, {0, 10}, {10, 10}, {10, 10.0005F}}, {0.8320503F, 0.5547002F}},
      // 40 long: the covered length passes 30 at once, so the rest is ignored.
      {"long last segment", {{0, 0}, {0, 100}, {40, 100}}, {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = arrow_tip_direction(c.points);
    EXPECT_NEAR(d[0], c.expected[0], 1e-5F);
    EXPECT_NEAR(d[1], c.expected[1], 1e-5F);
  }
}

TEST(SmoothStroke, CutsCornersTwiceAfterSimplifying) {
  const std::vector<Point> two{{0, 0}, {5, 5}};
  EXPECT_EQ(smooth_stroke(two), two);
  const std::vector<Point> collinear{{0, 0}, {5, 0}, {10, 0}};
  EXPECT_EQ(smooth_stroke(collinear), (std::vector<Point>{{0, 0}, {10, 0}}));
  const auto corner = smooth_stroke({{0, 0}, {10, 0}, {10, 10}});
  ASSERT_EQ(corner.size(), 12U);
  EXPECT_EQ(corner.front(), (Point{0, 0}));
  EXPECT_EQ(corner.back(), (Point{10, 10}));
  // The first pass puts (2.5, 0) after the start; the second a quarter of the way to it.
  EXPECT_EQ(corner[1], (Point{0.625F, 0}));
}

TEST(SmoothStroke, TinyPathUsesTheFloorTolerance) {
  // Diagonal 1: 0.012 would be the tolerance without the 0.3 floor, and the 0.2 bump would survive.
  const auto smoothed = smooth_stroke({{0, 0}, {0.5F, 0.2F}, {1, 0}});
  EXPECT_EQ(smoothed, (std::vector<Point>{{0, 0}, {1, 0}}));
}

TEST(SmoothStroke, IgnoresNaNInTheBoundingBox) {
  const auto smoothed = smooth_stroke({{0, 0}, {NAN, 5}, {10, 0}, {10, 10}});
  EXPECT_EQ(smoothed.front(), (Point{0, 0}));
  EXPECT_EQ(smoothed.back(), (Point{10, 10}));
}

TEST(SimplifyPolyline, KeepsOnlyPointsStrictlyFartherThanTheTolerance) {
  const std::vector<Point> bump{{0, 0}, {5, 2}, {10, 0}};
  EXPECT_EQ(simplify_polyline(bump, 2), (std::vector<Point>{{0, 0}, {10, 0}}));
  EXPECT_EQ(simplify_polyline(bump, 1.999F), bump);
  // A closed path measures distances from the first point.
  const std::vector<Point> loop{{0, 0}, {3, 4}, {0, 0}};
  EXPECT_EQ(simplify_polyline(loop, 4.9F), loop);
  EXPECT_EQ(simplify_polyline(loop, 5), (std::vector<Point>{{0, 0}, {0, 0}}));
}

TEST(SimplifyPolyline, EqualDistancesKeepTheLowestIndex) {
  // Both interior points lie 5 from the chord; whichever splits first leaves the other 2.3 from its chord.
  const std::vector<Point> twin{{0, 0}, {3, 5}, {7, 5}, {10, 0}};
  EXPECT_EQ(simplify_polyline(twin, 4.9F), (std::vector<Point>{{0, 0}, {3, 5}, {10, 0}}));
}

TEST(SimplifyPolyline, KeepsEveryPointOfTheLongestZigzag) {
  std::vector<Point> zigzag;
  for (int i = 0; i < 10000; ++i) zigzag.push_back({static_cast<float>(i), static_cast<float>(i % 2) * 10});
  EXPECT_EQ(simplify_polyline(zigzag, 1).size(), zigzag.size());
}

TEST(TriangleDistance, IsZeroInsideHalfTheRadiusAndOnCorners) {
  EXPECT_EQ(triangle_distance({0, 0}, 10, 0, {0, 0}), 0);
  EXPECT_EQ(triangle_distance({0, 0}, 10, 0, {5, 0}), 0);
  // Corner 0 points towards -y at rotation 0.
  EXPECT_NEAR(triangle_distance({0, 0}, 10, 0, {0, -10}), 0, 1e-5F);
  // Near corner 0, inside the triangle but beyond half the radius: the distance to the nearer edges.
  const float near_corner = triangle_distance({0, 0}, 10, 0, {0, -8});
  EXPECT_GT(near_corner, 0.5F);
  EXPECT_NEAR(near_corner, 2 * std::sin(std::numbers::pi_v<float> / 6), 1e-4F);
  // Outside, below the bottom edge at y = 5.
  EXPECT_NEAR(triangle_distance({0, 0}, 10, 0, {0, 9}), 4, 1e-4F);
}

}  // namespace
}  // namespace qh_collab_protocol::geometry
