/*
 * Checks handle_map_zoom, which takes one pointer response and updates the pan and zoom of a map
 * view in place. Each test sets up a view, an input and a canvas placement, makes one or two calls
 * and compares the view afterwards; the return value tells whether the view was changed by the
 * input. The tests cover zooming about the pointer, the zoom limits, the wheel turning a ship
 * instead, the double-click reset, which drags pan, and the clamping of the pan.
 */
#include "qh_collab_ui/interaction/interaction.hpp"

#include "pointer_script.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qh_collab_ui {
namespace {

using namespace qh_collab_ui::test;

// Width and height are the canvas size on screen. Dividing by the scale gives the width in canvas
// units: 384 pixels at scale 0.5 are 768 units.
CanvasPlacement placement(float width, float height, float scale = 1.0F, Point origin = {}) {
  CanvasPlacement p;
  p.scale = scale;
  p.canvas_width = width / scale;
  p.canvas = {origin, {origin.x + width, origin.y + height}};
  return p;
}

PointerResponse scrolled(Point at, float s) {
  PointerResponse r = hover(at);
  r.scroll = s;
  return r;
}

AnnotationLayer layer_with(AnnotationTool tool) {
  AnnotationLayer layer;
  layer.tool = std::move(tool);
  return layer;
}

const MapViewOptions kBoard{};
const MapViewOptions kRenderer{std::nullopt, kHeaderHeight, 0.0F, true, true};

TEST(MapZoom, ZoomsAboutThePointerKeepingItsMapPoint) {
  struct Case {
    std::string name;
    MapViewOptions options;
    float canvas_height;
    CanvasPlacement where;
    MapViewState before;
    Point pointer;
    float scroll;
    MapViewState after;
  };
  // The expected zoom follows a factor of 1 + scroll / 100. In the last case the pointer is (192,
  // 96) into the canvas, or (384, 192) after dividing by 0.5. With pan 100 and zoom 2 it lies over
  // map point (242, 146). At zoom 3 the pan must be 242 * 3 - 384 = 342 and 146 * 3 - 192 = 246.
  const std::vector<Case> cases{
      {"board centre", kBoard, 768, placement(768, 768), {}, {384, 384}, 100, {{384, 384}, 2.0F}},
      {"renderer below its top bar", kRenderer, 800, placement(768, 800), {}, {100, 232}, 100, {{100, 200}, 2.0F}},
      {"scaled and moved canvas",
       kBoard,
       768,
       placement(384, 384, 0.5F, {50, 20}),
       {{100, 100}, 2.0F},
       {50 + 192, 20 + 96},
       50,
       {{342, 246}, 3.0F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto transform = [&](const MapViewState& v) {
      MapTransform t;
      t.origin = c.where.canvas.min;
      t.scale = c.where.scale;
      t.pan = v.pan;
      t.zoom = v.zoom;
      t.header_height = c.options.top_offset;
      return t;
    };
    // The map point under the pointer is taken before the call and again after it, so the test
    // holds the rule itself as well as the listed pan values.
    const Point under = transform(c.before).to_map(c.pointer);
    MapViewState view = c.before;
    EXPECT_TRUE(
        handle_map_zoom(scrolled(c.pointer, c.scroll), view, c.where, 768, c.canvas_height, c.options, nullptr, false));
    EXPECT_FLOAT_EQ(view.zoom, c.after.zoom);
    EXPECT_NEAR(view.pan.x, c.after.pan.x, 1e-3F);
    EXPECT_NEAR(view.pan.y, c.after.pan.y, 1e-3F);
    const Point now = transform(view).to_map(c.pointer);
    EXPECT_NEAR(now.x, under.x, 1e-3F);
    EXPECT_NEAR(now.y, under.y, 1e-3F);
  }
}

TEST(MapZoom, ZoomStaysWithinOneToTen) {
  struct Case {
    float before;
    float scroll;
    float after;
    bool changed;
  };
  // 9.5 doubles to 19 and is cut to 10, while 1.2 * 0.1 is raised to 1. Scrolling on at a limit
  // leaves the view as it was, and the call returns false.
  for (const Case& c :
       {Case{9.5F, 100, 10, true}, Case{10, 50, 10, false}, Case{1, -50, 1, false}, Case{1.2F, -90, 1, true}}) {
    SCOPED_TRACE(c.before);
    MapViewState view{{}, c.before};
    EXPECT_EQ(
        handle_map_zoom(scrolled({384, 384}, c.scroll), view, placement(768, 768), 768, 768, kBoard, nullptr, false),
        c.changed);
    EXPECT_FLOAT_EQ(view.zoom, c.after);
  }
}

TEST(MapZoom, WheelTurnsTheShipBeingPlacedInsteadOfZooming) {
  AnnotationLayer layer;
  layer.tool = tool::PlaceShip{"Battleship", 0.1F, true};
  MapViewState view{{50, 50}, 2.0F};
  EXPECT_FALSE(handle_map_zoom(scrolled({384, 384}, 100), view, placement(768, 768), 768, 768, kBoard, &layer, false));
  // The yaw grows by 0.005 per unit of scroll, here from 0.1 to 0.6. The call returns false
  // because the view itself did not move.
  EXPECT_FLOAT_EQ(std::get<tool::PlaceShip>(layer.tool).yaw, 0.1F + 100 * 0.005F);
  EXPECT_EQ(view, (MapViewState{{50, 50}, 2.0F}));

  // Where the window keeps the wheel for zooming, it zooms.
  MapViewOptions zooming = kBoard;
  zooming.scroll_rotates_ship = false;
  EXPECT_TRUE(handle_map_zoom(scrolled({384, 384}, 100), view, placement(768, 768), 768, 768, zooming, &layer, false));
  EXPECT_FLOAT_EQ(view.zoom, 4.0F);
}

TEST(MapZoom, NoScrollOffTheCanvas) {
  MapViewState view;
  // The hover position stays empty, which is how a pointer off the canvas is reported.
  PointerResponse away;
  away.scroll = 100;
  EXPECT_FALSE(handle_map_zoom(away, view, placement(768, 768), 768, 768, kBoard, nullptr, false));
  EXPECT_EQ(view, MapViewState{});
}

TEST(MapZoom, DoubleClickResets) {
  MapViewState view{{300, 200}, 3.0F};
  PointerResponse r = hover({10, 10});
  r.double_clicked = true;
  EXPECT_TRUE(handle_map_zoom(r, view, placement(768, 768), 768, 768, kBoard, nullptr, false));
  EXPECT_EQ(view, MapViewState{});
}

TEST(MapZoom, PrimaryDragPansOnlyWithNothingToEdit) {
  PointerResponse middle = hover({100, 100});
  middle.dragged = true;
  middle.down[2] = true;
  middle.drag_delta = {-10, -20};
  const PointerResponse primary = drag_to({100, 100}, {-10, -20});

  AnnotationLayer selecting;
  AnnotationLayer with_selection;
  with_selection.selection = {0};
  AnnotationLayer drawing = layer_with(tool::Line{});
  struct Case {
    std::string name;
    PointerResponse input;
    AnnotationLayer* layer;
    bool no_primary_pan;
    bool pans;
  };
  // With a layer present, a primary drag pans only while the select tool has an empty selection
  // and the window allows it. The middle button pans even while drawing and with primary panning
  // forbidden.
  const std::vector<Case> cases{
      {"no layer", primary, nullptr, false, true},
      {"select, nothing selected", primary, &selecting, false, true},
      {"select with a selection", primary, &with_selection, false, false},
      {"drawing", primary, &drawing, false, false},
      {"window forbids", primary, &selecting, true, false},
      {"middle button always", middle, &drawing, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Zoom 2 leaves room to pan. The drag of (-10, -20) pixels is (-20, -40) canvas units at scale
    // 0.5 and is subtracted from the pan: 100 + 20 and 100 + 40.
    MapViewState view{{100, 100}, 2.0F};
    EXPECT_EQ(handle_map_zoom(c.input, view, placement(384, 384, 0.5F), 768, 768, kBoard, c.layer, c.no_primary_pan),
              c.pans);
    EXPECT_EQ(view.pan, (c.pans ? Point{120, 140} : Point{100, 100}));
  }
}

TEST(MapZoom, PanStaysInsideTheZoomedMap) {
  struct Case {
    std::string name;
    MapViewOptions options;
    float canvas_width;
    float canvas_height;
    CanvasPlacement where;
    MapViewState before;
    Point after;
  };
  MapViewOptions side_panels = kRenderer;
  side_panels.fixed_width = 768.0F;
  // The upper limit is map size times zoom less the visible size: 768 * 2 - 768 = 768. The top bar
  // is taken off the height first. With side panels the fixed width of 768 counts; the full 1328
  // would give a limit of 208. For the small window the limits are 768 - 400 and 768 - 300.
  const std::vector<Case> cases{
      {"whole map visible at zoom 1", kBoard, 768, 768, placement(768, 768), {{30, 40}, 1.0F}, {0, 0}},
      {"board at zoom 2", kBoard, 768, 768, placement(768, 768), {{2000, -5}, 2.0F}, {768, 0}},
      {"renderer top bar", kRenderer, 768, 800, placement(768, 800), {{2000, 2000}, 2.0F}, {768, 768}},
      {"side panels limit by the map's width",
       side_panels,
       1328,
       800,
       placement(1328, 800),
       {{2000, 2000}, 2.0F},
       {768, 768}},
      {"a window smaller than the canvas", kBoard, 768, 768, placement(400, 300), {{2000, 2000}, 1.0F}, {368, 468}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapViewState view = c.before;
    // An empty response is enough, since the pan is clamped on a call without any input too.
    handle_map_zoom(PointerResponse{}, view, c.where, c.canvas_width, c.canvas_height, c.options, nullptr, false);
    EXPECT_EQ(view.pan, c.after);
  }
}

}  // namespace
}  // namespace qh_collab_ui
