// Where a board's map square sits, how big capture points and range circles are on screen.
#include "quillhaven/replay/tactics/map_layout.hpp"

#include "dovuzeruro/game_params/items.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::replay::tactics;
using quillhaven::replay::board_state::BoardCapPoint;
using quillhaven::replay::board_state::MapViewState;

// Checks the geometry between screen, map and world without drawing anything. A screen region and
// a zoom give a BoardLayout, the layout and the view give a MapTransform, and the capture circles,
// the hit test and the range radius are worked out through that transform. The map square is 768
// units wide whatever the map, so a world length is first divided by the map's size and then
// multiplied by 768. The expected numbers follow from that rule and can be recomputed by hand.
TEST(BoardLayout, SquareGrowsFromTheSmallerSideToTheLargerBetweenZoomOneAndTwo) {
  struct Case {
    const char* what;
    ScreenRect region;
    float zoom;
    float side;
    Point origin;
  };
  // Zoom 1.5 lies halfway between 600 and 1200, which gives 900, centred at (1200 - 900) / 2 =
  // 150. On an axis where the square is larger than the area it starts at the area's edge, not at
  // a negative offset. The tall area starts at y = 20 + (800 - 400) / 2 = 220. In the tiny one 30
  // / 768 is below 0.1, so the side becomes 76.8.
  const std::vector<Case> cases = {
      {"1200x600 at zoom 1: centred", {{0, 0}, {1200, 600}}, 1.0F, 600.0F, {300, 0}},
      {"zoom 1.5", {{0, 0}, {1200, 600}}, 1.5F, 900.0F, {150, 0}},
      {"zoom 2 fills the larger side", {{0, 0}, {1200, 600}}, 2.0F, 1200.0F, {0, 0}},
      {"above 2 the square stays", {{0, 0}, {1200, 600}}, 6.0F, 1200.0F, {0, 0}},
      {"tall area, offset region", {{10, 20}, {410, 820}}, 1.0F, 400.0F, {10, 220}},
      {"tiny area keeps scale 0.1", {{0, 0}, {30, 30}}, 1.0F, 76.8F, {0, 0}},
  };
  for (const Case& c : cases) {
    const BoardLayout layout = board_layout(c.region, c.zoom);
    EXPECT_FLOAT_EQ(layout.side, c.side) << c.what;
    EXPECT_FLOAT_EQ(layout.scale * 768.0F, c.side) << c.what;
    EXPECT_FLOAT_EQ(layout.origin.x, c.origin.x) << c.what;
    EXPECT_FLOAT_EQ(layout.origin.y, c.origin.y) << c.what;
    // Painting is clipped to the square within the area.
    EXPECT_LE(layout.clip.max.x, c.region.max.x) << c.what;
    // Matters when the square is larger than the area, such as 76.8 points in 30: the clip has to
    // end with the area.
    EXPECT_LE(layout.clip.max.y, c.region.max.y) << c.what;
    EXPECT_GE(layout.clip.min.x, c.region.min.x) << c.what;
  }
}

// The side is 600, so the scale is 600 / 768 = 0.78125. Map corner 768 then lands 600 points from
// the origin, at x = 300 + 600.
TEST(BoardLayout, TransformPutsMapCornersOnTheSquare) {
  const BoardLayout layout = board_layout({{0, 0}, {1200, 600}}, 1.0F);
  const MapTransform t = board_transform(layout, MapViewState{});
  EXPECT_EQ(t.map_to_screen({0, 0}), (Point{300, 0}));
  EXPECT_EQ(t.map_to_screen({768, 768}), (Point{900, 600}));
  // Zoomed and panned, the inverse brings the point back.
  const MapTransform zoomed = board_transform(layout, MapViewState{{100, 50}, 2.0F});
  // Goes there and back through the same transform, so pan, zoom, scale and origin must all be
  // undone. The tolerance allows for float rounding.
  const Point back = zoomed.screen_to_map(zoomed.map_to_screen({123, 456}));
  EXPECT_NEAR(back.x, 123.0F, 1e-3F);
  EXPECT_NEAR(back.y, 456.0F, 1e-3F);
  // The zoom handler sees only the visible part of a square taller than the area.
  const BoardLayout tall = board_layout({{0, 0}, {1200, 600}}, 2.0F);
  const CanvasPlacement placement = board_placement(tall);
  EXPECT_EQ(placement.canvas.min, tall.origin);
  // The square is 1200 high here but the area just 600. The height is cut to what is visible while
  // the scale stays that of the full square.
  EXPECT_FLOAT_EQ(placement.canvas.height(), 600.0F);
  EXPECT_FLOAT_EQ(placement.scale, tall.scale);
}

// A radius of 150 on a map of 1500 is 150 / 1500 x 768 = 76.8 map units. World 0 is the middle of
// the map, at 384.
TEST(BoardLayout, CapCircleAndHitTest) {
  const BoardLayout layout = board_layout({{0, 0}, {768, 768}}, 1.0F);
  for (const float zoom : {1.0F, 2.5F}) {
    const MapTransform t = board_transform(layout, MapViewState{{0, 0}, zoom});
    const BoardCapPoint point{.id = 1, .index = 0, .team_id = 0, .world_x = 0, .world_z = 0, .radius = 150};
    const CapCircle c = cap_screen_circle(point, 1500, t);
    EXPECT_FLOAT_EQ(c.radius, 76.8F * zoom * t.scale);
    EXPECT_FLOAT_EQ(c.centre.x, 384.0F * zoom);
  }
  const MapTransform t = board_transform(layout, MapViewState{});
  // The second centre lies at 384 + 50 / 1500 x 768 = 409.6, so x = 400 is inside both circles.
  std::vector<BoardCapPoint> points = {
      {.id = 1, .index = 0, .team_id = 0, .world_x = 0, .world_z = 0, .radius = 150},
      {.id = 2, .index = 1, .team_id = 1, .world_x = 50, .world_z = 0, .radius = 150},
  };
  // Overlapping points: the later one (drawn on top) wins.
  ASSERT_NE(cap_point_at(points, 1500, t, {400, 384}), nullptr);
  EXPECT_EQ(cap_point_at(points, 1500, t, {400, 384})->id, 2U);
  // 76 points left of the first centre is just inside its 76.8, and well outside the second
  // circle.
  EXPECT_EQ(cap_point_at(points, 1500, t, {384 - 76.0F, 384})->id, 1U);
  EXPECT_EQ(cap_point_at(points, 1500, t, {384 - 84.0F, 384}), nullptr);
  // The last argument widens the circle: 84 is beyond 76.8 but within 76.8 + 8 = 84.8.
  EXPECT_EQ(cap_point_at(points, 1500, t, {384 - 84.0F, 384}, 8.0F)->id, 1U) << "the ring's grab margin";
  // World positions are divided by the map size, so a size of 0 has to be answered with no hit
  // before that.
  EXPECT_EQ(cap_point_at(points, 0, t, {384, 384}), nullptr) << "no map size, no capture points";
}

// Detection is given in kilometres and the other ranges in metres, yet the circles are all in
// metres: 10 km x 0.9 is 9000.
TEST(RangeCircles, SetTogglesInTableOrderWithTheirFactors) {
  dovuzeruro::game_params::ShipRanges ranges;
  ranges.detection_km = 10.0F;
  ranges.main_battery_m = 15000.0F;
  ranges.secondary_battery_m = 5000.0F;
  ranges.torpedo_range = 8000.0F;
  ranges.sonar_range = 4000.0F;  // no radar
  qh_collab_ui::ShipAnnotationConfig config;
  config.vis_coeff = 0.9F;
  config.gm_coeff = 1.2F;
  config.gs_coeff = 1.5F;
  config.range_filter = {true, true, true, true, true, true};
  const RangeCircles all = range_circles(ranges, config);
  // Circles are packed without gaps. With no radar range the sonar circle takes index 4, so an
  // index does not name a kind of range by itself.
  ASSERT_EQ(all.count, 5U) << "the radar toggle has no range";
  EXPECT_FLOAT_EQ(all.circles[0].metres, 9000.0F);
  EXPECT_TRUE(all.circles[0].dashed);
  EXPECT_FLOAT_EQ(all.circles[0].opacity, 0.6F);
  EXPECT_EQ(all.circles[0].colour, (std::array<std::uint8_t, 3>{135, 206, 235}));
  EXPECT_FLOAT_EQ(all.circles[1].metres, 18000.0F);
  EXPECT_FLOAT_EQ(all.circles[2].metres, 7500.0F);
  EXPECT_FLOAT_EQ(all.circles[3].metres, 8000.0F) << "torpedoes take no factor";
  EXPECT_FLOAT_EQ(all.circles[4].metres, 4000.0F);
  EXPECT_EQ(all.circles[4].colour, (std::array<std::uint8_t, 3>{100, 255, 100}));
  EXPECT_FALSE(all.circles[4].dashed);

  // Clears the six toggles before one is set again, so the single circle moves to index 0 and is
  // told by its colour.
  config.range_filter = {};
  config.range_filter.secondary_battery = true;
  const RangeCircles one = range_circles(ranges, config);
  ASSERT_EQ(one.count, 1U);
  EXPECT_EQ(one.circles[0].colour, (std::array<std::uint8_t, 3>{255, 165, 0}));
}

// The radius is metres / 30 / map size x 768 x zoom x scale. For 15000 m on a map of 1500 that is
// 500 / 1500 x 768 = 256.
TEST(RangeCircles, ScreenRadiusAndTheOnePointFloor) {
  const BoardLayout layout = board_layout({{0, 0}, {768, 768}}, 1.0F);  // scale 1
  const MapTransform t = board_transform(layout, MapViewState{});
  struct Case {
    float metres;
    std::int32_t space_size;
    float zoom;
    std::optional<float> radius;
  };
  // One point is 1000 x 30 / 768 = 39.0625 metres on a map of 1000 world units at zoom 1.
  const std::vector<Case> cases = {
      {39.0625F, 1000, 1.0F, 1.0F},   {0.9F * 39.0625F, 1000, 1.0F, std::nullopt}, {0.9F * 39.0625F, 1000, 2.0F, 1.8F},
      {15000.0F, 1500, 1.0F, 256.0F}, {15000.0F, 0, 1.0F, std::nullopt},
  };
  for (const Case& c : cases) {
    MapTransform zoomed = t;
    zoomed.zoom = c.zoom;
    const std::optional<float> got = range_screen_radius(c.metres, c.space_size, zoomed);
    // Stops before `*c.radius` is read when just one side has a value.
    ASSERT_EQ(got.has_value(), c.radius.has_value()) << c.metres << " m at zoom " << c.zoom;
    if (got) {
      EXPECT_NEAR(*got, *c.radius, 1e-4F) << c.metres;
    }
  }
}

}  // namespace
