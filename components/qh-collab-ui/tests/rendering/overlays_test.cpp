#include "qh_collab_ui/rendering/overlays.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qh_collab_ui {
namespace {

const FakeTextMeasurer kMeasurer;
const PaintContext kCtx{&kMeasurer};

template <class S>
std::vector<S> shapes_of(const ShapeList& list) {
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
  draw_range_circle(kCtx, out, c, 50, {10, 20, 30}, 1.0F, false, "abcd", &placed);
  ASSERT_EQ(placed.size(), 1U);
  expect_rect_near(placed[0], {90, 36}, {110, 46});  // above: bottom 4 px over the circle

  draw_range_circle(kCtx, out, c, 50, {10, 20, 30}, 1.0F, false, "abcd", &placed);
  ASSERT_EQ(placed.size(), 2U);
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
  ASSERT_EQ(out.size(), 48U);
  const auto colour = Color32::from_rgba_unmultiplied(200, 100, 0, 127);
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
    const float wrap = std::remainder(last - first, 2.0F * std::numbers::pi_v<float>);
    EXPECT_NEAR(wrap, 0.6F * step, 1e-4);
    EXPECT_NEAR(std::remainder(first - static_cast<float>(i) * step, 2.0F * std::numbers::pi_v<float>), 0, 1e-4);
    EXPECT_NEAR(std::hypot(pts[2].x - 10, pts[2].y - 20), 30, 1e-3);
  }
}

TEST(RangeCircle, SolidIsOneRingWithAlphaFromOpacity) {
  struct Case {
    float opacity;
    std::uint8_t alpha;
  };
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

}  // namespace
}  // namespace qh_collab_ui
