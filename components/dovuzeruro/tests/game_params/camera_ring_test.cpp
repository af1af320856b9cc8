/*
 * Checks the camera ring for one zoom value: how it blends the two ends of an ellipse, and which
 * config codes let the height argument raise its centre.
 */
#include "dovuzeruro/game_params/camera_ring.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace dovuzeruro::game_params;

CameraEllipse ellipse(bool fixed_height = false) {
  // Start centre, end centre, start axes, end axes: halfway gives 150 = (100 + 200) / 2 and 100 =
  // (50 + 150) / 2.
  return {{1, 10, 3}, {3, 20, 7}, {100, 50}, {200, 150}, fixed_height};
}

TEST(CameraRing, InterpolatesOverTheFovRangeAndClamps) {
  const CameraConfig config{"Artillery", "", ellipse(), ellipse()};
  const auto half = camera_ring_at(config, 0.5F, 0);
  ASSERT_TRUE(half);
  EXPECT_EQ(*half, (CameraRingShape{150, 100, {2, 15, 5}}));
  EXPECT_EQ(camera_ring_at(config, 1.5F, 0), camera_ring_at(config, 1.0F, 0));
  EXPECT_EQ(camera_ring_at(config, -1.0F, 0), camera_ring_at(config, 0.0F, 0));
  // NaN needs a case of its own, since ordered comparisons with it are false and a plain clamp can
  // let it through.
  EXPECT_EQ(camera_ring_at(config, NAN, 0), camera_ring_at(config, 0.0F, 0));
  EXPECT_FALSE(camera_ring_at({"Artillery", "T", ellipse(), std::nullopt}, 0.5F, 1)) << "no outer ellipse";
}

TEST(CameraRing, HeightRuleFollowsTheLetters) {
  struct Case {
    const char* code;
    bool fixed_height;
    float raised_by;
  };
  // A height of 0.5 lifts the centre from 10 to 11 for T but not for t or TB, and a fixed height
  // overrides T.
  const Case cases[] = {{"T", false, 1.0F}, {"A", false, 1.0F}, {"xMx", false, 1.0F}, {"O", false, 1.0F},
                        {"TB", false, 0},   {"P", false, 0},    {"Tb", false, 0},     {"XYZ", false, 0},
                        {"", false, 0},     {"T", true, 0},     {"t", false, 0}};
  for (const Case& c : cases) {
    const CameraConfig config{"Artillery", c.code, ellipse(c.fixed_height), ellipse(c.fixed_height)};
    const auto ring = camera_ring_at(config, 0, 0.5F);
    ASSERT_TRUE(ring);
    EXPECT_FLOAT_EQ(ring->center[1], 10 + c.raised_by) << c.code << (c.fixed_height ? " fixed" : "");
    EXPECT_EQ(camera_ellipse_at(config.inner, c.code, 0, 0.5F), *ring) << "inner and outer follow one rule";
  }
}

}  // namespace
