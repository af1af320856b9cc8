// The renderer map's zoom handler: wheel zoom about the pointer within 1..10, drag panning, the double-click
// reset, a view that never leaves the zoomed map, and the wheel turning a ship being placed.
#include "quillhaven/replay/view/map_zoom.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quillhaven::replay::view {
namespace {

using qh_collab_ui::PointerButton;
using qh_collab_ui::PointerResponse;

PointerResponse wheel(Point pointer, float scroll, bool hovered = true) {
  PointerResponse response;
  if (hovered) response.hover = pointer;
  response.scroll = hovered ? scroll : 0.0F;
  return response;
}

PointerResponse drag(Point delta) {
  PointerResponse response;
  response.hover = Point{400, 400};
  response.dragged = true;
  response.down[static_cast<std::size_t>(PointerButton::Primary)] = true;
  response.drag_delta = delta;
  return response;
}

const CanvasPlacement kRosters = place_canvas({{0, 0}, {1328, 800}}, true, false);

MapTransform transform_of(const window::MapViewState& zoom) {
  return map_transform(kRosters, {zoom.pan[0], zoom.pan[1]}, zoom.zoom);
}

TEST(MapZoom, WheelZoomsAboutThePointerWithinItsLimits) {
  window::MapViewState zoom;
  // The pointer over map point (384, 192) of a 1:1 canvas with a 280-point left column.
  const Point pointer{280 + 384, 32 + 192};
  // A scroll of 100 points doubles the zoom. Map point 384 then lies 768 units into the zoomed
  // map, so the pan has to become 384 for that point to stay under the pointer. The check below
  // maps the pointer back through the new transform instead of comparing the pan itself.
  EXPECT_TRUE(apply_map_zoom(zoom, wheel(pointer, 100.0F), kRosters, nullptr));
  EXPECT_FLOAT_EQ(zoom.zoom, 2.0F);
  const Point under = transform_of(zoom).screen_to_map(pointer);
  EXPECT_NEAR(under.x, 384.0F, 1e-3);
  EXPECT_NEAR(under.y, 192.0F, 1e-3);

  struct Case {
    const char* what;
    float start;
    float scroll;
    float expected;
  };
  // The expected values match a factor of 1 + scroll / 100, followed by a clamp to 1..10: 8 * 2 =
  // 16 is cut to 10, 1.5 * 0.4 = 0.6 is raised to 1, and 4 * -1.5 = -6 also ends at 1 instead of
  // flipping the map.
  const Case cases[] = {
      {"in to the limit", 8.0F, 100.0F, 10.0F},
      {"out to the limit", 1.5F, -60.0F, 1.0F},
      {"a scroll below -100 points cannot turn the zoom over", 4.0F, -250.0F, 1.0F},
      {"one wheel step", 1.0F, qh_collab_ui::kScrollPointsPerStep, 1.5F},
  };
  for (const Case& c : cases) {
    window::MapViewState z{{}, c.start};
    apply_map_zoom(z, wheel(pointer, c.scroll), kRosters, nullptr);
    EXPECT_FLOAT_EQ(z.zoom, c.expected) << c.what;
    EXPECT_GE(z.pan[0], 0.0F) << c.what;
    // The pan is measured in zoomed map units, so its room is the map's size times (zoom - 1) and
    // shrinks to nothing at zoom 1. The small slack takes up float rounding.
    EXPECT_LE(z.pan[0], kMapSize * (z.zoom - 1.0F) + 1e-3F) << c.what;
  }

  window::MapViewState idle{{}, 2.0F};
  EXPECT_FALSE(apply_map_zoom(idle, wheel(pointer, 100.0F, false), kRosters, nullptr)) << "not over the map";
  EXPECT_FLOAT_EQ(idle.zoom, 2.0F);
}

TEST(MapZoom, DragPansInScreenPointsAndStaysInsideTheZoomedMap) {
  window::MapViewState zoom{{100, 100}, 2.0F};
  const CanvasPlacement half = place_canvas({{0, 0}, {664, 400}}, true, false);  // scale 0.5
  ASSERT_FLOAT_EQ(half.scale, 0.5F);
  // At scale 0.5 a screen point covers two map units, so a drag of (20, -10) moves the pan by
  // (-40, 20), from (100, 100) to (60, 120).
  EXPECT_TRUE(apply_map_zoom(zoom, drag({20, -10}), half, nullptr));
  EXPECT_FLOAT_EQ(zoom.pan[0], 60.0F) << "dragging right shows more of the left";
  EXPECT_FLOAT_EQ(zoom.pan[1], 120.0F);

  apply_map_zoom(zoom, drag({-5000, 5000}), half, nullptr);
  EXPECT_FLOAT_EQ(zoom.pan[0], 768.0F) << "the view ends at the map's right edge";
  EXPECT_FLOAT_EQ(zoom.pan[1], 0.0F);

  window::MapViewState whole;
  // At zoom 1 the pan has no room, so the drag changes nothing. The return value tells whether the
  // view changed, not whether a drag took place.
  EXPECT_FALSE(apply_map_zoom(whole, drag({-5000, 5000}), kRosters, nullptr)) << "the whole map cannot pan";
}

TEST(MapZoom, PrimaryDragsPanOnlyWhileNothingIsSelectedOrDrawn) {
  struct Case {
    const char* what;
    qh_collab_ui::AnnotationTool tool;
    std::set<std::size_t> selection;
    bool pans;
  };
  const Case cases[] = {
      {"select tool, nothing selected", qh_collab_ui::tool::Select{}, {}, true},
      {"select tool moving a selection", qh_collab_ui::tool::Select{}, {0}, false},
      {"a drawing tool", qh_collab_ui::tool::Circle{}, {}, false},
  };
  for (const Case& c : cases) {
    window::Annotations layer;
    layer.tool = c.tool;
    layer.selection = c.selection;
    // A pan of 100 at zoom 2 has room in both directions, so a false result comes from the tool or
    // the selection and not from the edge of the map.
    window::MapViewState zoom{{100, 100}, 2.0F};
    EXPECT_EQ(apply_map_zoom(zoom, drag({20, 0}), kRosters, &layer), c.pans) << c.what;
  }
}

TEST(MapZoom, TheWheelTurnsAShipBeingPlacedInsteadOfZooming) {
  window::Annotations layer;
  layer.tool = qh_collab_ui::tool::PlaceShip{"Destroyer", 0.0F, true};
  window::MapViewState zoom;
  // The result is false because the map view did not change, even though the scroll was used: 100
  // points turn the ship's yaw from 0 to 0.5.
  EXPECT_FALSE(apply_map_zoom(zoom, wheel({600, 300}, 100.0F), kRosters, &layer));
  EXPECT_FLOAT_EQ(zoom.zoom, 1.0F);
  EXPECT_FLOAT_EQ(std::get<qh_collab_ui::tool::PlaceShip>(layer.tool).yaw, 0.5F);
}

TEST(MapZoom, DoubleClickResetsAndBrokenValuesRecover) {
  window::MapViewState zoom{{300, 200}, 4.0F};
  PointerResponse reset;
  reset.double_clicked = true;
  reset.hover = Point{400, 400};
  EXPECT_TRUE(apply_map_zoom(zoom, reset, kRosters, nullptr));
  EXPECT_FLOAT_EQ(zoom.zoom, 1.0F);
  EXPECT_EQ(zoom.pan, (std::array<float, 2>{0, 0}));
  EXPECT_FALSE(apply_map_zoom(zoom, reset, kRosters, nullptr)) << "nothing left to reset";

  // NaN compares false with any bound, so a plain clamp would let it through. Recovery has to work
  // without pointer input, and the valid pan of 50 must go too, since zoom 1 leaves no room for
  // it.
  window::MapViewState broken{{std::nanf(""), 50}, std::nanf("")};
  apply_map_zoom(broken, {}, kRosters, nullptr);
  EXPECT_FLOAT_EQ(broken.zoom, 1.0F);
  EXPECT_EQ(broken.pan, (std::array<float, 2>{0, 0}));
}

}  // namespace
}  // namespace quillhaven::replay::view
