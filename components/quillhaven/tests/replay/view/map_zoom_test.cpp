// The map's zoom handler: wheel zoom about the pointer within 1..10, drag panning, the double-click reset,
// and a view that never leaves the zoomed map.
#include "quillhaven/replay/view/map_zoom.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quillhaven::replay::view {
namespace {

MapZoomInput wheel(Point pointer, float scroll, bool hovered = true) {
  MapZoomInput input;
  input.pointer = pointer;
  input.hovered = hovered;
  input.scroll = scroll;
  return input;
}

MapTransform transform_of(const window::MapViewState& zoom) {
  const CanvasPlacement placement = place_canvas({{0, 0}, {1328, 800}}, true, false);
  return map_transform(placement, {zoom.pan[0], zoom.pan[1]}, zoom.zoom);
}

TEST(MapZoom, WheelZoomsAboutThePointerWithinItsLimits) {
  window::MapViewState zoom;
  // The pointer over map point (384, 192) of a 1:1 canvas with a 280-point left column.
  const Point pointer{280 + 384, 32 + 192};
  const MapZoomInput input = wheel(pointer, 100.0F);
  EXPECT_TRUE(apply_map_zoom(zoom, input, transform_of(zoom)));
  EXPECT_FLOAT_EQ(zoom.zoom, 2.0F);
  const MapTransform after = transform_of(zoom);
  const Point under = after.screen_to_map(pointer);
  EXPECT_NEAR(under.x, 384.0F, 1e-3);
  EXPECT_NEAR(under.y, 192.0F, 1e-3);

  struct Case {
    const char* what;
    float start;
    float scroll;
    float expected;
  };
  const Case cases[] = {
      {"in to the limit", 8.0F, 100.0F, 10.0F},
      {"out to the limit", 1.5F, -60.0F, 1.0F},
      {"a scroll below -100 points cannot turn the zoom over", 4.0F, -250.0F, 1.0F},
      {"one wheel step", 1.0F, kScrollPointsPerStep, 1.5F},
  };
  for (const Case& c : cases) {
    window::MapViewState z{{}, c.start};
    apply_map_zoom(z, wheel(pointer, c.scroll), transform_of(z));
    EXPECT_FLOAT_EQ(z.zoom, c.expected) << c.what;
    EXPECT_GE(z.pan[0], 0.0F) << c.what;
    EXPECT_LE(z.pan[0], kMapSize * (z.zoom - 1.0F) + 1e-3F) << c.what;
  }

  window::MapViewState idle{{}, 2.0F};
  EXPECT_FALSE(apply_map_zoom(idle, wheel(pointer, 100.0F, false), transform_of(idle))) << "not over the map";
  EXPECT_FLOAT_EQ(idle.zoom, 2.0F);
}

TEST(MapZoom, DragPansInScreenPointsAndStaysInsideTheZoomedMap) {
  window::MapViewState zoom{{100, 100}, 2.0F};
  MapZoomInput drag;
  drag.hovered = true;
  drag.dragging = true;
  drag.drag_delta = {20, -10};
  CanvasPlacement half = place_canvas({{0, 0}, {664, 400}}, true, false);  // scale 0.5
  ASSERT_FLOAT_EQ(half.scale, 0.5F);
  EXPECT_TRUE(apply_map_zoom(zoom, drag, map_transform(half, {100, 100}, 2.0F)));
  EXPECT_FLOAT_EQ(zoom.pan[0], 60.0F) << "dragging right shows more of the left";
  EXPECT_FLOAT_EQ(zoom.pan[1], 120.0F);

  drag.drag_delta = {-5000, 5000};
  apply_map_zoom(zoom, drag, map_transform(half, {zoom.pan[0], zoom.pan[1]}, 2.0F));
  EXPECT_FLOAT_EQ(zoom.pan[0], 768.0F) << "the view ends at the map's right edge";
  EXPECT_FLOAT_EQ(zoom.pan[1], 0.0F);

  window::MapViewState whole;
  EXPECT_FALSE(apply_map_zoom(whole, drag, transform_of(whole))) << "the whole map cannot pan";
}

TEST(MapZoom, DoubleClickResetsAndBrokenValuesRecover) {
  window::MapViewState zoom{{300, 200}, 4.0F};
  MapZoomInput reset;
  reset.double_clicked = true;
  reset.hovered = true;
  EXPECT_TRUE(apply_map_zoom(zoom, reset, transform_of(zoom)));
  EXPECT_FLOAT_EQ(zoom.zoom, 1.0F);
  EXPECT_EQ(zoom.pan, (std::array<float, 2>{0, 0}));
  EXPECT_FALSE(apply_map_zoom(zoom, reset, transform_of(zoom))) << "nothing left to reset";

  window::MapViewState broken{{std::nanf(""), 50}, std::nanf("")};
  apply_map_zoom(broken, {}, transform_of(window::MapViewState{}));
  EXPECT_FLOAT_EQ(broken.zoom, 1.0F);
  EXPECT_EQ(broken.pan, (std::array<float, 2>{0, 0}));
}

}  // namespace
}  // namespace quillhaven::replay::view
