/*
 * Checks how place_canvas fits a fixed-height canvas into a screen region and how map_transform,
 * built from that placement, turns map points into screen points and back. The column options set
 * the canvas width, the region then sets the scale and origin, and pan and zoom are applied on
 * top.
 */
#include "quillhaven/replay/view/map_geometry.hpp"

#include <gtest/gtest.h>

namespace rv = quillhaven::replay::view;

TEST(MapGeometry, CanvasWidthFollowsTheColumnOptions) {
  const rv::ScreenRect region{{0, 0}, {4000, 800}};
  struct Case {
    bool rosters, stats;
    float width, inset;
  };
  for (const Case c : {Case{false, false, 768, 0}, Case{true, false, 1328, 280}, Case{false, true, 1048, 0},
                       Case{true, true, 1328, 280}}) {
    const auto placement = rv::place_canvas(region, c.rosters, c.stats);
    EXPECT_FLOAT_EQ(placement.canvas_width, c.width) << c.rosters << c.stats;
    EXPECT_FLOAT_EQ(placement.layout.left_inset, c.inset);
    EXPECT_EQ(placement.layout.has_side_columns, c.rosters || c.stats ? 1U : 0U);
  }
}

TEST(MapGeometry, CanvasIsCentredAndNeverSmallerThanTheMinimumScale) {
  // Height decides here: 400 / 800 gives 0.5, so the 768-wide canvas shrinks to 384 and starts at
  // 10 + 308 = 318.
  const auto centred = rv::place_canvas({{10, 20}, {10 + 1000, 20 + 400}}, false, false);
  EXPECT_FLOAT_EQ(centred.scale, 0.5F);
  EXPECT_FLOAT_EQ(centred.canvas.min.x, 10 + (1000 - 384) / 2.0F);
  EXPECT_FLOAT_EQ(centred.canvas.min.y, 20);

  const auto tiny = rv::place_canvas({{5, 7}, {5 + 30, 7 + 30}}, false, false);
  EXPECT_FLOAT_EQ(tiny.scale, 0.1F);
  EXPECT_EQ(tiny.canvas.min, (rv::Point{5, 7}));  // overflows right and down
}

TEST(MapGeometry, ScreenAndMapPointsRoundTrip) {
  const auto placement = rv::place_canvas({{0, 0}, {1328, 800}}, true, false);
  const auto t = rv::map_transform(placement, {100, 50}, 2.0F);
  const rv::Point screen = t.map_to_screen({200, 300});
  // With scale 1, zoom applies before pan: 400 - 100 + 280 = 580.
  EXPECT_FLOAT_EQ(screen.x, 1.0F * (2 * 200 - 100 + 280));
  EXPECT_FLOAT_EQ(screen.y, 1.0F * (2 * 300 - 50 + 32));
  const rv::Point back = t.screen_to_map(screen);
  EXPECT_NEAR(back.x, 200, 1e-3);
  EXPECT_NEAR(back.y, 300, 1e-3);
  EXPECT_FLOAT_EQ(t.columns_width, 768 + 2 * 280);
}
