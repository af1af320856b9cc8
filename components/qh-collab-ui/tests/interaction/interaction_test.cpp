/*
 * Feeds scripted pointer responses to the annotation input handlers and compares the layer and the
 * returned outcome with exact shapes, indices and cursors. The drawing tests go through
 * `handle_draw_input`, which hands back a finished shape or the index to erase. The Select tests
 * go through `handle_annotation_interaction`, which edits selection, positions and rotation in the
 * layer itself and reports the indices it touched. A drag keeps its state in the layer between
 * calls (the tool's value, `dragging_endpoint`, `rotating`), so its start, move and stop responses
 * must reach the same layer in that order.
 */
#include "qh_collab_ui/interaction/interaction.hpp"

#include "pointer_script.hpp"
#include "qh_collab_ui/rendering/rendering.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace qh_collab_ui {
namespace {

using namespace qh_collab_ui::test;

// Expected shapes repeat this colour, so a shape that took its colour from elsewhere than the
// layer fails the comparison.
constexpr AnnotationColor kRed{230, 50, 50, 255};

// Width 3 differs from the 2 of a new layer, so an expected width of 3 proves that a shape takes
// the layer's width and not a default.
AnnotationLayer layer_with(AnnotationTool tool) {
  AnnotationLayer layer;
  layer.tool = std::move(tool);
  layer.color = kRed;
  layer.stroke_width = 3.0F;
  return layer;
}

// `annotations`, `ids` and `owners` run in parallel: index i means the same annotation in all
// three, so each call appends to all of them. Ids count up from 1 because the size is read before
// the push: the first annotation gets 0 + 1 = 1, the second 2.
void add(AnnotationLayer& layer, Annotation a) {
  layer.annotations.push_back(std::move(a));
  layer.ids.push_back(layer.ids.size() + 1);
  layer.owners.push_back(0);
}

struct DrawCase {
  std::string name;
  AnnotationTool tool;
  std::vector<PointerResponse> script;
  std::optional<Annotation> created;  // on the script's last frame
};

TEST(DrawInput, TwoPointAndStrokeToolsCreateOnlyShapesAboveTheSmallestSize) {
  // Lower limits: a line of about 0.85 units, a measurement of 1 unit and a 10 by 1 rectangle
  // yield nothing, while a measurement of 2 units is kept. The rectangle runs from (110, 104) back
  // to (100, 100) and comes out as centre (105, 102) with half sizes (5, 2), so the drag's
  // direction doesn't matter. The circle's drag of (3, 4) gives radius 5. The triangle, drawn 10
  // straight up, gets radius 10 and rotation 0. With shift, the arrow drops (20, 15) and (35, 25)
  // and keeps its two ends.
  const std::vector<DrawCase> cases{
      {"short line", tool::Line{}, {drag_start({100, 100}), drag_stop({100.6F, 100.6F})}, std::nullopt},
      {"line",
       tool::Line{},
       {drag_start({10, 10}), drag_to({15, 10}), drag_stop({20, 10})},
       annotation::Line{{10, 10}, {20, 10}, kRed, 3.0F}},
      {"thin rectangle", tool::Rectangle{}, {drag_start({100, 100}), drag_stop({110, 101})}, std::nullopt},
      {"rectangle",
       tool::Rectangle{std::nullopt, true},
       {drag_start({110, 104}), drag_stop({100, 100})},
       annotation::Rectangle{{105, 102}, {5, 2}, 0.0F, kRed, 3.0F, true}},
      {"circle",
       tool::Circle{},
       {drag_start({100, 100}), drag_stop({103, 104})},
       annotation::Circle{{100, 100}, 5.0F, kRed, 3.0F, false}},
      {"triangle",
       tool::Triangle{std::nullopt, true},
       {drag_start({100, 100}), drag_stop({100, 90})},
       annotation::Triangle{{100, 100}, 10.0F, 0.0F, kRed, 3.0F, true}},
      {"short measurement", tool::Measurement{}, {drag_start({0, 0}), drag_stop({1, 0})}, std::nullopt},
      {"measurement",
       tool::Measurement{},
       {drag_start({0, 0}), drag_stop({2, 0})},
       annotation::Measurement{{0, 0}, {2, 0}, kRed, 3.0F}},
      {"line released off the canvas", tool::Line{}, {drag_start({10, 10}), drag_stop_outside()}, std::nullopt},
      {"one-frame freehand", tool::Freehand{}, {drag_start({10, 10}), drag_stop({10, 10})}, std::nullopt},
      {"arrow with shift",
       tool::Arrow{},
       {with_shift(drag_start({10, 10})), with_shift(drag_to({20, 15})), with_shift(drag_to({35, 25})),
        with_shift(drag_to({40, 40})), with_shift(drag_stop({40, 40}))},
       annotation::Arrow{{{10, 10}, {40, 40}}, kRed, 3.0F}},
      {"two-point arrow kept as drawn",
       tool::Arrow{},
       {drag_start({10, 10}), drag_to({30, 12}), drag_stop({30, 12})},
       annotation::Arrow{{{10, 10}, {30, 12}}, kRed, 3.0F}},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a layer of its own, so a drag left open by one can't leak into the next.
    AnnotationLayer layer = layer_with(c.tool);
    DrawOutcome out;
    for (std::size_t i = 0; i < c.script.size(); ++i) {
      // `out` is overwritten by every response; after the loop it holds the outcome of the last
      // one, which is what the case describes.
      out = handle_draw_input(layer, c.script[i], board_transform());
      // Before the last response nothing may be created, otherwise one drag would add several
      // shapes.
      if (i + 1 < c.script.size()) {
        EXPECT_FALSE(out.created);
      }
    }
    // Both sides are optionals, so a case expecting nothing passes only when `created` is empty,
    // and a case with a shape compares its kind and every value.
    EXPECT_EQ(out.created, c.created);
    EXPECT_FALSE(out.erase);
    // The drag's end always leaves the tool fresh for the next one.
    EXPECT_EQ(layer.tool, c.tool);
  }
}

// Only the two ends of the stroke are pinned. How many points remain between them is left open, so
// a change to how strokes are thinned doesn't break this test as long as both ends survive
// exactly.
TEST(DrawInput, FreehandKeepsItsEndsAndStartsAfreshAfterEachDrag) {
  AnnotationLayer layer = layer_with(tool::Freehand{});
  const std::vector<PointerResponse> script{drag_start({10, 10}), drag_to({20, 14}), drag_to({30, 30}),
                                            drag_to({45, 32}), drag_stop({45, 32})};
  DrawOutcome out;
  for (const PointerResponse& r : script) out = handle_draw_input(layer, r, board_transform());
  // Has to stop the test here: the next line dereferences the optional, and the checks after it
  // the pointer.
  ASSERT_TRUE(out.created);
  const auto* stroke = std::get_if<annotation::FreehandStroke>(&*out.created);
  ASSERT_NE(stroke, nullptr);
  // `front` and `back` need a non-empty list; with fewer than two points the two ends would also
  // be the same point.
  ASSERT_GE(stroke->points.size(), 2U);
  EXPECT_EQ(stroke->points.front(), (MapPoint{10, 10}));
  EXPECT_EQ(stroke->points.back(), (MapPoint{45, 32}));
  EXPECT_EQ(stroke->color, kRed);
  EXPECT_EQ(stroke->width, 3.0F);
  EXPECT_EQ(layer.tool, AnnotationTool{tool::Freehand{}});
}

TEST(DrawInput, MapPointsComeThroughTheViewsZoomAndPan) {
  AnnotationLayer layer = layer_with(tool::Line{});
  // Under this transform the screen point (100, 50) is also the map point (100, 50). At zoom 2 the
  // 20 pixels to the right of it are 10 map units, so the line ends at x = 110, not 120.
  const MapTransform zoomed = board_transform(2.0F, {100, 50});
  handle_draw_input(layer, drag_start({100, 50}), zoomed);
  const DrawOutcome out = handle_draw_input(layer, drag_stop({120, 50}), zoomed);
  EXPECT_EQ(out.created, (Annotation{annotation::Line{{100, 50}, {110, 50}, kRed, 3.0F}}));
}

// A single click is enough here, without a drag. The ship takes the clicked point as its position
// and its class, rotation and side from the tool, and a mere hover places nothing.
TEST(DrawInput, EveryClickOfTheShipToolPlacesAShip) {
  AnnotationLayer layer = layer_with(tool::PlaceShip{"Cruiser", 0.25F, false});
  for (const Point at : {Point{50, 60}, Point{70, 80}}) {
    const DrawOutcome out = handle_draw_input(layer, click(at), board_transform());
    EXPECT_EQ(out.created, (Annotation{annotation::Ship{{at.x, at.y}, 0.25F, "Cruiser", false, std::nullopt}}));
  }
  // The tool stays chosen after placing, which is what lets the second click of the loop place
  // another ship.
  EXPECT_TRUE(std::holds_alternative<tool::PlaceShip>(layer.tool));
  EXPECT_FALSE(handle_draw_input(layer, hover({50, 60}), board_transform()).created);
}

// The handler only names the index; the last check shows that the layer still holds all three
// annotations after three clicks.
TEST(DrawInput, TheEraserTakesTheNearestAnnotationAndTheFirstOfEqualOnes) {
  AnnotationLayer layer = layer_with(tool::Eraser{});
  add(layer, annotation::Line{{0, 300}, {700, 300}, kRed, 2.0F});
  add(layer, annotation::Line{{100, 100}, {200, 100}, kRed, 2.0F});
  add(layer, annotation::Line{{100, 100}, {200, 100}, kRed, 2.0F});
  // The click is 2 units from both lines at y = 100, which are identical, so the lower index 1
  // wins over 2. The next click is 5 units from the long line, index 0. The last one, 300 units
  // below everything, is out of reach and erases nothing.
  EXPECT_EQ(handle_draw_input(layer, click({150, 102}), board_transform()).erase, 1U);
  EXPECT_EQ(handle_draw_input(layer, click({150, 295}), board_transform()).erase, 0U);
  EXPECT_FALSE(handle_draw_input(layer, click({150, 600}), board_transform()).erase);
  EXPECT_EQ(layer.annotations.size(), 3U);
}

// ---- Select tool

AnnotationLayer selecting(std::vector<Annotation> annotations, std::set<std::size_t> selection) {
  AnnotationLayer layer = layer_with(tool::Select{});
  // `annotations` is a by-value copy, so its elements can be moved out. Going through `add` keeps
  // ids and owners in step with them.
  for (Annotation& a : annotations) add(layer, std::move(a));
  // Taken as given, without a range check, so a test can plant an index that no annotation has.
  layer.selection = std::move(selection);
  return layer;
}

Point centre_of(const ScreenRect& r) { return {(r.min.x + r.max.x) / 2.0F, (r.min.y + r.max.y) / 2.0F}; }

// (110, 100) lies on the rim of the unfilled circle of radius 10 around (100, 100), index 0, and
// (250, 650) is far from both circles. A plain click replaces the whole selection, while ctrl
// changes only the entry under the pointer and leaves the rest, even on empty map.
TEST(AnnotationInteraction, ClicksSelectAndCtrlClicksToggle) {
  const Annotation near{annotation::Circle{{100, 100}, 10.0F, kRed, 2.0F, false}};
  const Annotation far{annotation::Circle{{400, 400}, 10.0F, kRed, 2.0F, false}};
  struct Case {
    std::string name;
    std::set<std::size_t> before;
    PointerResponse input;
    std::set<std::size_t> after;
  };
  const std::vector<Case> cases{
      {"click selects only it", {1}, click({110, 100}), {0}},
      {"ctrl-click adds", {1}, with_ctrl(click({110, 100})), {0, 1}},
      {"ctrl-click on a selected one removes it", {0, 1}, with_ctrl(click({110, 100})), {1}},
      {"click on empty map clears", {0, 1}, click({250, 650}), {}},
      {"ctrl-click on empty map keeps", {0, 1}, with_ctrl(click({250, 650})), {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnnotationLayer layer = selecting({near, far}, c.before);
    const InteractionOutcome out = handle_annotation_interaction(layer, c.input, board_transform());
    // `clicked` is set for clicks on empty map too, so it doesn't tell whether an annotation was
    // hit.
    EXPECT_TRUE(out.clicked);
    EXPECT_EQ(layer.selection, c.after);
  }
}

TEST(AnnotationInteraction, DraggingMovesEverySelectedAnnotationByTheSameMapDistance) {
  AnnotationLayer layer =
      selecting({annotation::Circle{{100, 100}, 10.0F, kRed, 2.0F, false},
                 annotation::Arrow{{{10, 10}, {20, 20}}, kRed, 2.0F}, annotation::Line{{0, 0}, {5, 5}, kRed, 2.0F}},
                {0, 1, 7});  // 7 is stale
  const MapTransform t = board_transform(2.0F);
  // Anywhere on the canvas; no hit test.
  handle_annotation_interaction(layer, drag_start({600, 600}), t);
  // The second argument is this frame's pointer movement in screen pixels. At zoom 2, (10, 4)
  // becomes (5, 2) on the map, so the circle goes from (100, 100) to (105, 102) and both arrow
  // points shift by the same amount.
  const InteractionOutcome moving = handle_annotation_interaction(layer, drag_to({610, 604}, {10, 4}), t);
  // The stale index 7 is skipped while moving: only annotations that really moved are reported.
  EXPECT_EQ(moving.changed, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(std::get<annotation::Circle>(layer.annotations[0]).center, (MapPoint{105, 102}));
  EXPECT_EQ(std::get<annotation::Arrow>(layer.annotations[1]).points, (std::vector<MapPoint>{{15, 12}, {25, 22}}));
  // The line at index 2 isn't selected and has to stay where it was.
  EXPECT_EQ(std::get<annotation::Line>(layer.annotations[2]).start, (MapPoint{0, 0}));
  const InteractionOutcome done = handle_annotation_interaction(layer, drag_stop({610, 604}), t);
  // The end of the drag reports the whole selection, the stale 7 included, so whoever uses these
  // indices has to check their range first.
  EXPECT_EQ(done.changed, (std::vector<std::size_t>{0, 1, 7}));
}

TEST(AnnotationInteraction, DraggingNearAMeasurementsEndpointMovesThatEndpointOnly) {
  for (const std::uint8_t endpoint : {0, 1}) {
    SCOPED_TRACE(endpoint);
    AnnotationLayer layer = selecting({annotation::Measurement{{100, 100}, {200, 100}, kRed, 2.0F}}, {0});
    // Both grabs miss the endpoint a little, by about 8.9 pixels from the start and 11.2 from the
    // end, so the endpoint is caught within a radius and needn't be hit exactly.
    const Point grab = endpoint == 0 ? Point{108, 104} : Point{190, 95};
    handle_annotation_interaction(layer, drag_start(grab), board_transform());
    EXPECT_EQ(layer.dragging_endpoint, endpoint);
    const InteractionOutcome out =
        handle_annotation_interaction(layer, drag_to({grab.x + 6, grab.y}, {6, -3}), board_transform());
    EXPECT_EQ(out.changed, std::vector<std::size_t>{0});
    const auto& m = std::get<annotation::Measurement>(layer.annotations[0]);
    // The endpoint moves by the frame's movement (6, -3) and doesn't jump to the pointer: grabbed
    // at (108, 104), the start goes from (100, 100) to (106, 97).
    EXPECT_EQ(m.start, (endpoint == 0 ? MapPoint{106, 97} : MapPoint{100, 100}));
    EXPECT_EQ(m.end, (endpoint == 1 ? MapPoint{206, 97} : MapPoint{200, 100}));
    handle_annotation_interaction(layer, drag_stop(grab), board_transform());
    // Must be cleared by the stop, or the next drag of the layer would still pull at this
    // endpoint.
    EXPECT_FALSE(layer.dragging_endpoint);
  }
  // Away from both ends the whole measurement moves.
  AnnotationLayer layer = selecting({annotation::Measurement{{100, 100}, {200, 100}, kRed, 2.0F}}, {0});
  // (150, 100) is 50 units from either end, too far to catch one.
  handle_annotation_interaction(layer, drag_start({150, 100}), board_transform());
  EXPECT_FALSE(layer.dragging_endpoint);
  handle_annotation_interaction(layer, drag_to({160, 100}, {10, 0}), board_transform());
  EXPECT_EQ(std::get<annotation::Measurement>(layer.annotations[0]).start, (MapPoint{110, 100}));
}

TEST(AnnotationInteraction, TheRotationHandleTurnsTowardsThePointer) {
  const Annotation rect{annotation::Rectangle{{300, 300}, {40, 20}, 0.0F, kRed, 2.0F, false}};
  const ScreenRect r = annotation_screen_rect(rect, board_transform());
  const Point c = centre_of(r);
  // The handle sits above the middle of the top edge. It is worked out from the screen rectangle,
  // because the offset is in screen units.
  const Point handle{c.x, r.min.y - kRotationHandleOffset};
  struct Case {
    Point towards;
    // In radians, 0 pointing up and growing counterclockwise on screen: a pointer to the right of
    // the centre gives -pi/2, one to the left +pi/2.
    float rotation;
  };
  for (const Case& k : {Case{{c.x + 80, c.y}, -std::numbers::pi_v<float> / 2}, Case{{c.x, c.y - 80}, 0.0F},
                        Case{{c.x - 80, c.y}, std::numbers::pi_v<float> / 2}}) {
    // A fresh layer each time, because the turn changes the rectangle and with it the place of the
    // handle.
    AnnotationLayer layer = selecting({rect}, {0});
    EXPECT_EQ(annotation_cursor_icon(layer, hover(handle), board_transform()), CanvasCursor::Alias);
    handle_annotation_interaction(layer, drag_start(handle), board_transform());
    ASSERT_TRUE(layer.rotating);
    // The pointer hasn't moved since the previous cursor check; `rotating` alone turns the open
    // cursor into the grabbing one.
    EXPECT_EQ(annotation_cursor_icon(layer, hover(handle), board_transform()), CanvasCursor::Grabbing);
    const InteractionOutcome turning =
        handle_annotation_interaction(layer, drag_to(k.towards, {5, 5}), board_transform());
    EXPECT_NEAR(std::get<annotation::Rectangle>(layer.annotations[0]).rotation, k.rotation, 1e-5F);
    // Turning is not moving.
    EXPECT_TRUE(turning.changed.empty());
    // The drag carried a movement of (5, 5), which must not reach the centre: while rotating, only
    // the direction from the centre to the pointer counts.
    EXPECT_EQ(std::get<annotation::Rectangle>(layer.annotations[0]).center, (MapPoint{300, 300}));
    const InteractionOutcome done = handle_annotation_interaction(layer, drag_stop(k.towards), board_transform());
    EXPECT_FALSE(layer.rotating);
    // Holds the index of the turned annotation, here 0. The optional is compared with a value, so
    // an empty one would fail.
    EXPECT_EQ(done.rotation_done, 0U);
  }
  // Straight below: a half turn either way.
  AnnotationLayer layer = selecting({rect}, {0});
  handle_annotation_interaction(layer, drag_start(handle), board_transform());
  handle_annotation_interaction(layer, drag_to({c.x, c.y + 80}), board_transform());
  EXPECT_NEAR(std::abs(std::get<annotation::Rectangle>(layer.annotations[0]).rotation), std::numbers::pi_v<float>,
              1e-5F);
}

// The drag starts where a rotatable shape of the same bounds would have its handle, so a circle
// must be turned down for its kind and not for a missed position.
TEST(AnnotationInteraction, OnlyRotatableAnnotationsHaveAHandle) {
  const Annotation circle{annotation::Circle{{300, 300}, 30.0F, kRed, 2.0F, false}};
  const ScreenRect r = annotation_screen_rect(circle, board_transform());
  const Point handle{centre_of(r).x, r.min.y - kRotationHandleOffset};
  AnnotationLayer layer = selecting({circle}, {0});
  handle_annotation_interaction(layer, drag_start(handle), board_transform());
  EXPECT_FALSE(layer.rotating);
  // Index 5 is past the only annotation; the answer has to be false without reading the list.
  EXPECT_FALSE(over_rotation_handle(layer, 5, board_transform(), handle));
}

TEST(AnnotationCursor, FollowsTheToolAndTheSelection) {
  const Annotation circle{annotation::Circle{{300, 300}, 30.0F, kRed, 2.0F, false}};
  struct Case {
    std::string name;
    AnnotationLayer layer;
    // Empty when the layer asks for no cursor of its own, as with the Select tool and nothing
    // selected.
    std::optional<CanvasCursor> cursor;
  };
  std::vector<Case> cases;
  cases.push_back({"drawing", layer_with(tool::Measurement{}), CanvasCursor::Crosshair});
  cases.push_back({"erasing", layer_with(tool::Eraser{}), CanvasCursor::Crosshair});
  cases.push_back({"placing a ship", layer_with(tool::PlaceShip{"Destroyer", 0.0F, true}), CanvasCursor::Cell});
  cases.push_back({"nothing selected", selecting({circle}, {}), std::nullopt});
  cases.push_back({"a circle", selecting({circle}, {0}), CanvasCursor::Grab});
  cases.push_back({"two selected", selecting({circle, circle}, {0, 1}), CanvasCursor::Grab});
  cases.push_back({"a stale index", selecting({circle}, {3}), CanvasCursor::Grab});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same cursor is expected on the circle, above it and far away from it: without a rotation
    // handle in play, the tool and a non-empty selection decide, not what lies under the pointer.
    // Even a stale index counts as a selection here.
    for (const Point at : {Point{300, 300}, Point{300, 245}, Point{10, 10}}) {
      EXPECT_EQ(annotation_cursor_icon(c.layer, hover(at), board_transform()), c.cursor);
    }
  }
}

TEST(TranslateAnnotation, MovesEveryPointOfEveryKind) {
  // One entry for each of the eight kinds, in the same order as the expected list below, since the
  // two are compared position by position. A kind added later needs an entry in both.
  std::vector<Annotation> all{annotation::Ship{{1, 2}, 0.5F, "Cruiser", true, std::nullopt},
                              annotation::FreehandStroke{{{1, 2}, {3, 4}}, kRed, 2.0F},
                              annotation::Line{{1, 2}, {3, 4}, kRed, 2.0F},
                              annotation::Circle{{1, 2}, 5.0F, kRed, 2.0F, true},
                              annotation::Rectangle{{1, 2}, {3, 4}, 0.5F, kRed, 2.0F, false},
                              annotation::Triangle{{1, 2}, 5.0F, 0.5F, kRed, 2.0F, false},
                              annotation::Arrow{{{1, 2}, {3, 4}}, kRed, 2.0F},
                              annotation::Measurement{{1, 2}, {3, 4}, kRed, 2.0F}};
  const std::vector<Annotation> expected{annotation::Ship{{11, -18}, 0.5F, "Cruiser", true, std::nullopt},
                                         annotation::FreehandStroke{{{11, -18}, {13, -16}}, kRed, 2.0F},
                                         annotation::Line{{11, -18}, {13, -16}, kRed, 2.0F},
                                         annotation::Circle{{11, -18}, 5.0F, kRed, 2.0F, true},
                                         annotation::Rectangle{{11, -18}, {3, 4}, 0.5F, kRed, 2.0F, false},
                                         annotation::Triangle{{11, -18}, 5.0F, 0.5F, kRed, 2.0F, false},
                                         annotation::Arrow{{{11, -18}, {13, -16}}, kRed, 2.0F},
                                         annotation::Measurement{{11, -18}, {13, -16}, kRed, 2.0F}};
  // The offset (10, -20) takes (1, 2) to (11, -18) and (3, 4) to (13, -16). The rectangle's {3, 4}
  // is its half size and has to stay, as do radii and rotations.
  for (Annotation& a : all) translate_annotation(a, 10, -20);
  EXPECT_EQ(all, expected);
}

}  // namespace
}  // namespace qh_collab_ui
