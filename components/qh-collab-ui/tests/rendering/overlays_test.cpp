/*
 * Checks the shapes that the overlay functions append to a ShapeList: range circles, pings, remote
 * cursors, capture points and the map image. Nothing is rasterised; each test calls a draw
 * function with fixed inputs and reads back type, order, geometry and colour of the shapes. Time
 * is passed in as a value, so fading is tested without waiting. Texts are sized by a fake
 * measurer, which makes label positions exact numbers. Path points, mesh vertices and texts are
 * stored in the list, so a shape has to be read through the list that holds it.
 */
#include "qh_collab_ui/rendering/overlays.hpp"

#include "qh_collab_client/peer/session_state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

namespace qh_collab_ui {
namespace {

const FakeTextMeasurer kMeasurer;
// The context keeps a pointer to the measurer, so the measurer is declared first and lives as
// long.
const PaintContext kCtx{&kMeasurer};

template <class S>
std::vector<S> shapes_of(const ShapeList& list) {
  // Copies the shapes of one type and keeps their paint order, so an index here counts shapes of
  // that type and not positions in the whole list.
  std::vector<S> found;
  for (const auto& s : list.shapes()) {
    if (const auto* p = std::get_if<S>(&s)) found.push_back(*p);
  }
  return found;
}

void expect_rect_near(const ScreenRect& r, Point min, Point max) {
  EXPECT_NEAR(r.min.x, min.x, 1e-3);
  EXPECT_NEAR(r.min.y, min.y, 1e-3);
  EXPECT_NEAR(r.max.x, max.x, 1e-3);
  EXPECT_NEAR(r.max.y, max.y, 1e-3);
}

// Label "abcd" at size 10 measures 20 x 10 with the fake measurer.
TEST(RangeCircle, LabelsAvoidEachOtherAndFallBackAbove) {
  ShapeList out;
  std::vector<ScreenRect> placed;
  const Point c{100, 100};
  // The placed list is input and output: labels already in it are avoided, and the new label's
  // rectangle is appended.
  draw_range_circle(kCtx, out, c, 50, {10, 20, 30}, 1.0F, false, "abcd", &placed);
  ASSERT_EQ(placed.size(), 1U);
  expect_rect_near(placed[0], {90, 36}, {110, 46});  // above: bottom 4 px over the circle

  draw_range_circle(kCtx, out, c, 50, {10, 20, 30}, 1.0F, false, "abcd", &placed);
  ASSERT_EQ(placed.size(), 2U);
  // The anchor lies at the radius plus a 4-pixel gap, 54 from the centre. On a diagonal that is
  // about 38.2 along each axis, so the label starts at x 138.2 and ends at y 61.8.
  const float d = 54.0F * std::numbers::sqrt2_v<float> / 2.0F;  // at -45 degrees, left edge on the anchor
  expect_rect_near(placed[1], {100 + d, 100 - d - 10}, {120 + d, 100 - d});
  const auto texts = shapes_of<TextShape>(out);
  ASSERT_EQ(texts.size(), 2U);
  EXPECT_EQ(texts[1].pos, placed[1].min);
  EXPECT_EQ(texts[1].font, (FontId{FontFamily::Game, 10}));
  EXPECT_EQ(texts[1].color, Color32::opaque(10, 20, 30));

  // Every candidate taken (a touching rectangle counts): above anyway, and still recorded.
  std::vector<ScreenRect> full{{{-1000, -1000}, {1000, 36}}, {{-1000, 36}, {1000, 1000}}};
  draw_range_circle(kCtx, out, c, 50, {10, 20, 30}, 1.0F, false, "abcd", &full);
  ASSERT_EQ(full.size(), 3U);
  expect_rect_near(full[2], {90, 36}, {110, 46});

  // Without a list the label sits above and nothing is recorded.
  ShapeList single;
  draw_range_circle(kCtx, single, c, 50, {10, 20, 30}, 1.0F, false, "abcd", nullptr);
  const auto text = shapes_of<TextShape>(single);
  ASSERT_EQ(text.size(), 1U);
  EXPECT_NEAR(text[0].pos.x, 90, 1e-3);
  EXPECT_NEAR(text[0].pos.y, 36, 1e-3);
}

TEST(RangeCircle, CandidatesGoRoundInOrder) {
  // Each further identical circle takes the next free angle: -90, -45, 0, 45, 90, 135, 180, -135.
  const Point c{0, 0};
  std::vector<ScreenRect> placed;
  ShapeList out;
  for (int i = 0; i < 8; ++i) draw_range_circle(kCtx, out, c, 100, {1, 2, 3}, 1.0F, false, "ab", &placed);
  ASSERT_EQ(placed.size(), 8U);
  // "ab": 10 x 10; reach 104.
  const float d = 104.0F * std::numbers::sqrt2_v<float> / 2.0F;
  // On the diagonals the label's nearest corner sits on the anchor. On the axes it is the middle
  // of the nearest edge, hence the -5, half the label's 10 pixels. At 180 degrees the left edge is
  // -104 - 10 = -114.
  const std::array<Point, 8> mins{Point{-5, -114}, Point{d, -d - 10}, Point{104, -5},  Point{d, d},
                                  Point{-5, 104},  Point{-d - 10, d}, Point{-114, -5}, Point{-d - 10, -d - 10}};
  for (std::size_t i = 0; i < mins.size(); ++i) {
    SCOPED_TRACE(i);
    expect_rect_near(placed[i], mins[i], {mins[i].x + 10, mins[i].y + 10});
  }
}

TEST(RangeCircle, DashedIsFortyEightOpenFivePointPaths) {
  ShapeList out;
  draw_range_circle(kCtx, out, {10, 20}, 30, {200, 100, 0}, 0.5F, true, std::nullopt, nullptr);
  const auto paths = shapes_of<PathShape>(out);
  ASSERT_EQ(paths.size(), 48U);
  // The total equals the number of dashes, so there is no solid ring under them and no label.
  ASSERT_EQ(out.size(), 48U);
  // Opacity 0.5 gives 127.5, which is cut to 127 and not rounded up.
  const auto colour = Color32::from_rgba_unmultiplied(200, 100, 0, 127);
  // One dash and its gap take 360 / 48 = 7.5 degrees. The dash covers 0.6 of that, 4.5 degrees,
  // and leaves a gap of 3.
  const float step = 2.0F * std::numbers::pi_v<float> / 48.0F;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(paths[i].closed);
    EXPECT_EQ(paths[i].stroke, colour);
    EXPECT_EQ(paths[i].stroke_width, 1.5F);
    EXPECT_EQ(paths[i].fill.a, 0);
    const auto pts = out.path_points(paths[i]);
    ASSERT_EQ(pts.size(), 5U);
    const float first = std::atan2(pts[0].y - 20, pts[0].x - 10);
    const float last = std::atan2(pts[4].y - 20, pts[4].x - 10);
    // atan2 jumps from pi to -pi on the left side of the circle. The remainder brings the
    // difference back into one half turn either way, so dashes near the jump compare like the
    // others.
    const float wrap = std::remainder(last - first, 2.0F * std::numbers::pi_v<float>);
    EXPECT_NEAR(wrap, 0.6F * step, 1e-4);
    EXPECT_NEAR(std::remainder(first - static_cast<float>(i) * step, 2.0F * std::numbers::pi_v<float>), 0, 1e-4);
    // The middle point must lie on the circle as well, so the dash follows the arc instead of
    // cutting straight across.
    EXPECT_NEAR(std::hypot(pts[2].x - 10, pts[2].y - 20), 30, 1e-3);
  }
}

TEST(RangeCircle, SolidIsOneRingWithAlphaFromOpacity) {
  struct Case {
    float opacity;
    std::uint8_t alpha;
  };
  // Opacity is held between 0 and 1 and then cut to a whole alpha: 0.25 * 255 = 63.75 gives 63.
  // Not-a-number counts as 0, and the ring is still added with alpha 0.
  for (const Case& k :
       {Case{1.0F, 255}, Case{0.25F, 63}, Case{2.0F, 255}, Case{0.0F, 0}, Case{-1.0F, 0}, Case{std::nanf(""), 0}}) {
    SCOPED_TRACE(k.opacity);
    ShapeList out;
    draw_range_circle(kCtx, out, {5, 6}, 40, {90, 80, 70}, k.opacity, false, std::nullopt, nullptr);
    const auto rings = shapes_of<CircleShape>(out);
    ASSERT_EQ(rings.size(), 1U);
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(rings[0].stroke, Color32::from_rgba_unmultiplied(90, 80, 70, k.alpha));
    EXPECT_EQ(rings[0].stroke_width, 1.5F);
    EXPECT_EQ(rings[0].fill.a, 0);
    EXPECT_EQ(rings[0].radius, 40);
  }
}

TEST(RangeCircle, TouchingLabelsCollide) {
  // A rectangle that only touches the -45 degree candidate's left edge takes it: the label goes to 0 degrees.
  const float d = 54.0F * std::numbers::sqrt2_v<float> / 2.0F;
  // The first rectangle is the label position above the circle. The second ends at x 100 + d,
  // exactly where the -45 degree label would begin, but short of x 154, where the 0 degree label
  // starts.
  std::vector<ScreenRect> placed{{{90, 36}, {110, 46}}, {{90, 100 - d - 10}, {100 + d, 100 - d}}};
  ShapeList out;
  draw_range_circle(kCtx, out, {100, 100}, 50, {1, 2, 3}, 1.0F, false, "abcd", &placed);
  ASSERT_EQ(placed.size(), 3U);
  expect_rect_near(placed[2], {154, 95}, {174, 105});
}

// Screen = (10, 20) + 1.5 * (2 * map).
MapTransform view() {
  MapTransform t;
  t.origin = {10, 20};
  t.scale = 1.5F;
  t.zoom = 2.0F;
  t.header_height = 0.0F;
  return t;
}

TEST(Pings, FadeAndGrowOverOneSecond) {
  const MapTransform t = view();
  // The mark holds a map position, the time it was made and a colour. At time 10 this one is half
  // a second old.
  const std::vector<PingMark> half{{{10, 10}, 9.5, {255, 0, 0}}};
  ShapeList out;
  EXPECT_TRUE(draw_pings(half, 10.0, t, out));
  const auto rings = shapes_of<CircleShape>(out);
  ASSERT_EQ(rings.size(), 2U);
  ASSERT_EQ(out.size(), 2U);
  // Alpha falls from 200 at age 0 to 100 at half a second, and both rings share it.
  const auto colour = Color32::from_rgba_unmultiplied(255, 0, 0, 100);
  EXPECT_EQ(rings[0].center, (Point{40, 50}));
  // The radii are in map units and grow with the map: 20 units at 3 pixels each are 60 pixels. The
  // stroke widths stay the same.
  EXPECT_FLOAT_EQ(rings[0].radius, 20.0F * 3.0F);
  EXPECT_EQ(rings[0].stroke_width, 2.0F);
  EXPECT_FLOAT_EQ(rings[1].radius, 12.0F * 3.0F);
  EXPECT_EQ(rings[1].stroke_width, 1.5F);
  for (const auto& r : rings) {
    EXPECT_EQ(r.stroke, colour);
    EXPECT_EQ(r.fill.a, 0);
  }

  // A second old or more: nothing, and no repaint asked. A clock behind the ping reads as age 0.
  const std::vector<PingMark> old{{{10, 10}, 9.0, {}}, {{10, 10}, 2.0, {}}};
  ShapeList none;
  EXPECT_FALSE(draw_pings(old, 10.0, t, none));
  EXPECT_TRUE(none.empty());
  // Expired marks stand before and after the live one: neither may end the walk early or turn the
  // result back to false.
  const std::vector<PingMark> mixed{{{10, 10}, 9.0, {}}, {{10, 10}, 9.5, {255, 0, 0}}, {{10, 10}, 2.0, {}}};
  ShapeList live;
  EXPECT_TRUE(draw_pings(mixed, 10.0, t, live));
  EXPECT_EQ(live.size(), 2U);
  const std::vector<PingMark> future{{{10, 10}, 11.0, {0, 0, 255}}};
  ShapeList fresh;
  EXPECT_TRUE(draw_pings(future, 10.0, t, fresh));
  // Age 0 has the full alpha of 200 and a radius of 0.
  EXPECT_EQ(shapes_of<CircleShape>(fresh)[0].stroke, Color32::from_rgba_unmultiplied(0, 0, 255, 200));
  EXPECT_EQ(shapes_of<CircleShape>(fresh)[0].radius, 0.0F);
}

TEST(RemoteCursors, FadeFromThreeToFiveSeconds) {
  const MapTransform t = view();
  // A fixed time point stands in for the clock, so each age below is exact.
  const Clock::time_point now{std::chrono::seconds(100)};
  struct Case {
    double age;
    bool painted;
    std::uint8_t alpha, background;
  };
  // Full strength lasts until age 3, then falls in a line to nothing at 5: age 4 gives half of
  // 255, cut to 127. At exactly 5 the shapes are still added with alpha 0; past 5 they are left
  // out. A negative age, from a clock behind the cursor's time, counts as fresh.
  for (const Case& k : {Case{2, true, 255, 127}, Case{4, true, 127, 63}, Case{5, true, 0, 0}, Case{6, false, 0, 0},
                        Case{-1, true, 255, 127}}) {
    SCOPED_TRACE(k.age);
    const std::vector<RemoteCursorMark> cursors{
        {"Ann",
         now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(k.age)),
         7,
         MapPoint{10, 10},
         {0, 200, 0}}};
    ShapeList out;
    draw_remote_cursors(kCtx, cursors, 1, now, t, out);
    if (!k.painted) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    // Each cursor gives three shapes in a fixed order: marker, label background, label. The
    // background has to come before the text or it would cover it.
    ASSERT_EQ(out.size(), 3U);
    const auto marker = std::get<PathShape>(out[0]);
    const auto pts = out.path_points(marker);
    ASSERT_EQ(pts.size(), 3U);
    EXPECT_EQ(pts[0], (Point{40, 50}));  // screen pixels whatever the zoom
    EXPECT_EQ(pts[1], (Point{40, 65}));
    EXPECT_EQ(pts[2], (Point{46, 61}));
    EXPECT_TRUE(marker.closed);
    EXPECT_EQ(marker.fill, Color32::from_rgba_unmultiplied(0, 200, 0, k.alpha));
    // At alpha 0 the outline has no width, so its colour is not compared.
    if (k.alpha == 0) {
      EXPECT_EQ(marker.stroke_width, 0.0F);
    } else {
      EXPECT_EQ(marker.stroke_width, 1.0F);
      EXPECT_EQ(marker.stroke, Color32::from_rgba_unmultiplied(0, 0, 0, k.alpha));
    }
    // "Ann" at 11: 16.5 x 11; background from Q - (2, 1), grown by (4, 2).
    const auto bg = std::get<RectShape>(out[1]);
    EXPECT_EQ(bg.fill, Color32::from_rgba_unmultiplied(0, 0, 0, k.background));
    // The text starts 8 right and 5 below the marker's tip, at (48, 55). The background's right
    // edge is 48 + 16.5 + 2 = 66.5 and its bottom 55 + 11 + 1 = 67.
    EXPECT_EQ(bg.rect.min, (Point{46, 54}));
    EXPECT_EQ(bg.rect.max, (Point{66.5F, 67}));
    EXPECT_EQ(bg.rounding, 2.0F);
    const auto label = std::get<TextShape>(out[2]);
    EXPECT_EQ(out.text(label), "Ann");
    EXPECT_EQ(label.pos, (Point{48, 55}));
    EXPECT_EQ(label.font, (FontId{FontFamily::Proportional, 11}));
  }
}

TEST(RemoteCursors, OwnCursorAndNoPositionNeverPainted) {
  const Clock::time_point now{std::chrono::seconds(100)};
  const std::vector<RemoteCursorMark> cursors{
      {"Me", now, 5, MapPoint{1, 1}, {}}, {"Nowhere", now, 6, std::nullopt, {}}, {"Bo", now, 8, MapPoint{1, 1}, {}}};
  ShapeList out;
  draw_remote_cursors(kCtx, cursors, 5, now, view(), out);
  // Three shapes are one cursor's worth: id 5 is the viewer's own and the second mark has no
  // position, which leaves Bo.
  ASSERT_EQ(out.size(), 3U);
  EXPECT_EQ(out.text(std::get<TextShape>(out[2])), "Bo");
}

TEST(RemoteCursors, TakesTheSessionStateListInPlace) {
  const Clock::time_point now{std::chrono::seconds(100)};
  qh_collab_client::SessionState state;
  state.cursors.push_back({"Peer 9", now - std::chrono::seconds(4), 9, std::array<float, 2>{10, 10}, {200, 200, 200}});
  state.cursors.push_back({"Me", now, 3, std::array<float, 2>{10, 10}, {1, 2, 3}});
  ShapeList out;
  // The session state's own cursor type goes straight in, with its position as a plain array of
  // two floats and no conversion by the caller.
  draw_remote_cursors(kCtx, state.cursors, 3, now, view(), out);
  ASSERT_EQ(out.size(), 3U);
  EXPECT_EQ(std::get<PathShape>(out[0]).fill, Color32::from_rgba_unmultiplied(200, 200, 200, 127));
  EXPECT_EQ(out.text(std::get<TextShape>(out[2])), "Peer 9");
}

TEST(CapPoints, LetterColoursAndMapping) {
  const MapTransform t = view();
  struct Case {
    std::uint64_t index;
    std::int64_t team;
    const char* letter;
    Color32 outline, fill;
  };
  // Team 0 is green, team 1 red, and other values white, including negative ones. The fill is the
  // outline colour multiplied by alpha 38 of 255 and cut: 232 * 38 / 255 = 34.6 gives 34.
  const Case cases[] = {
      {0, 0, "A", Color32::opaque(76, 232, 170), Color32::premultiplied(11, 34, 25, 38)},
      {2, 1, "C", Color32::opaque(254, 77, 42), Color32::premultiplied(37, 11, 6, 38)},
      {1, 2, "B", kWhite, Color32::premultiplied(38, 38, 38, 38)},
      {3, -1, "D", kWhite, Color32::premultiplied(38, 38, 38, 38)},
      {3, std::int64_t{1} << 32, "D", kWhite, Color32::premultiplied(38, 38, 38, 38)},  // not team 0 cut short
      {255 - 65 + 256, 0, "\xC3\xBF", Color32::opaque(76, 232, 170), Color32::premultiplied(11, 34, 25, 38)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    ShapeList out;
    // Space size 760 puts world (0, 0) at the map centre and world (190, -190) at map (576, 576).
    draw_cap_point(kCtx, t, 760, CapPoint{c.index, 190, -190, 38, c.team, false}, out);
    ASSERT_EQ(out.size(), 3U);
    const auto fill = std::get<CircleShape>(out[0]);
    const auto ring = std::get<CircleShape>(out[1]);
    EXPECT_NEAR(fill.center.x, 10 + 3 * 576, 1e-3);
    EXPECT_NEAR(fill.center.y, 20 + 3 * 576, 1e-3);
    EXPECT_NEAR(fill.radius, 38.0 * 768 / 760 * 3, 1e-3);
    EXPECT_EQ(fill.fill, c.fill);
    EXPECT_EQ(ring.stroke, c.outline);
    // The ring's width follows the scale of 1.5 but not the zoom, while the radius above follows
    // both.
    EXPECT_EQ(ring.stroke_width, 1.5F * 1.5F);
    const auto letter = std::get<TextShape>(out[2]);
    EXPECT_EQ(out.text(letter), c.letter);
    EXPECT_EQ(letter.color, kWhite);
    EXPECT_EQ(letter.font, (FontId{FontFamily::Game, 16.5F}));
  }
  // Centred: "A" at 16.5 is 8.25 x 16.5.
  ShapeList a;
  draw_cap_point(kCtx, t, 760, CapPoint{0, 0, 0, 10, 0, false}, a);
  const auto letter = std::get<TextShape>(a[2]);
  EXPECT_NEAR(letter.pos.x, 10 + 3 * 384 - 4.125, 1e-3);
  EXPECT_NEAR(letter.pos.y, 20 + 3 * 384 - 8.25, 1e-3);
}

TEST(CapPoints, NoSpaceSizeDrawsNothing) {
  // The space size is the divisor when world positions are mapped, so zero and negative sizes
  // return before any shape is added.
  for (const std::int32_t size : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    ShapeList out;
    draw_cap_point(kCtx, view(), size, CapPoint{0, 10, 10, 50, 0, false}, out);
    EXPECT_TRUE(out.empty()) << size;
  }
}

TEST(MapImage, TextureMeshOrPlainSquare) {
  const MapTransform t = view();
  const Point min = t.to_screen({0, 0});
  const Point max = t.to_screen({768, 768});
  ShapeList plain;
  draw_map_image(t, std::nullopt, plain);
  ASSERT_EQ(plain.size(), 1U);
  const auto square = std::get<RectShape>(plain[0]);
  EXPECT_EQ(square.rect, (ScreenRect{min, max}));
  EXPECT_EQ(square.fill, Color32::opaque(30, 40, 60));
  EXPECT_EQ(square.rounding, 0.0F);
  EXPECT_EQ(square.stroke_width, 0.0F);

  ShapeList image;
  draw_map_image(t, TextureRef{42, 1024, 1024}, image);
  ASSERT_EQ(image.size(), 1U);
  const auto mesh = std::get<MeshShape>(image[0]);
  EXPECT_EQ(mesh.texture.id, 42U);
  const auto v = image.vertices(mesh);
  ASSERT_EQ(v.size(), 4U);
  const std::array<Point, 4> pos{min, Point{max.x, min.y}, Point{min.x, max.y}, max};
  const std::array<Point, 4> uv{Point{0, 0}, Point{1, 0}, Point{0, 1}, Point{1, 1}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].pos, pos[i]);
    EXPECT_EQ(v[i].uv, uv[i]);
    EXPECT_EQ(v[i].color, kWhite);
  }
  const auto idx = image.indices(mesh);
  // Two triangles share the edge between vertices 1 and 2. The order depends on the vertex order
  // above: top left, top right, bottom left, bottom right.
  EXPECT_EQ(std::vector<std::uint32_t>(idx.begin(), idx.end()), (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
}

TEST(MapPoints, MappedInOrder) {
  const std::vector<MapPoint> pts{{0, 0}, {10, 5}, {768, 768}};
  const auto screen = map_points_to_screen(pts, view());
  ASSERT_EQ(screen.size(), 3U);
  // Map (10, 5) becomes 10 + 3 * 10 and 20 + 3 * 5.
  EXPECT_EQ(screen[1], (Point{40, 35}));
  EXPECT_EQ(screen[2], (Point{10 + 3 * 768, 20 + 3 * 768}));
}

}  // namespace
}  // namespace qh_collab_ui
