/*
 * Checks the shape list that drawing code fills, along with the colour, number conversion and text
 * measuring helpers beside it. Shapes refer to text, points and vertices stored in their list, so
 * they are read back through that same list. Clip rectangles are stored as runs, each starting at
 * a shape index.
 */
#include "qh_collab_ui/types/shapes.hpp"

#include <gtest/gtest.h>

namespace qh_collab_ui {
namespace {

TEST(ShapeList, AppendRebasesPointsTextsAndMeshes) {
  ShapeList a;
  a.text({0, 0}, "ab", FontId{}, kWhite);
  const std::array<Point, 2> p1{Point{1, 1}, Point{2, 2}};
  a.path(p1, false, {}, 1.0F, kWhite);
  ShapeList b;
  b.text({5, 5}, "xyz", FontId{}, kWhite);
  const std::array<Point, 3> p2{Point{3, 3}, Point{4, 4}, Point{5, 5}};
  b.path(p2, true, kWhite, 0.0F, {});
  b.textured_quad(TextureRef{9, 16, 16}, ScreenRect{{0, 0}, {10, 20}}, kWhite);
  // The list already holds two characters and two points, so the appended ranges must shift past
  // them; unshifted, "xyz" would start reading at "ab".
  a.append(b);
  ASSERT_EQ(a.size(), 5U);
  EXPECT_EQ(a.text(std::get<TextShape>(a[2])), "xyz");
  const auto path = a.path_points(std::get<PathShape>(a[3]));
  ASSERT_EQ(path.size(), 3U);
  EXPECT_EQ(path[0], (Point{3, 3}));
  const auto& mesh = std::get<MeshShape>(a[4]);
  ASSERT_EQ(a.vertices(mesh).size(), 4U);
  EXPECT_EQ(a.vertices(mesh)[3].pos, (Point{10, 20}));
  EXPECT_EQ(a.vertices(mesh)[1].uv, (Point{1, 0}));
  // Two triangles share the edge between corners 1 and 2.
  const std::vector<std::uint32_t> quad{0, 1, 2, 2, 1, 3};
  EXPECT_EQ(std::vector<std::uint32_t>(a.indices(mesh).begin(), a.indices(mesh).end()), quad);
}

TEST(ShapeList, ClipRunsMergeAndSurviveAppending) {
  const ScreenRect map{{10, 10}, {20, 20}};
  const ScreenRect other{{0, 0}, {5, 5}};
  ShapeList inner;
  inner.circle_filled({0, 0}, 1, kWhite);
  inner.set_clip(other);
  inner.circle_filled({0, 0}, 2, kWhite);

  ShapeList list;
  list.set_clip(map);
  list.set_clip(other);  // nothing added under `map`: the run is replaced
  list.set_clip(map);
  list.circle_filled({0, 0}, 3, kWhite);
  list.set_clip(map);  // unchanged: no new run
  // The first inner circle has no clip of its own and takes the current one, so the map run covers
  // shapes 0 and 1. The second starts a run at 2, and map returns at 3.
  list.append(inner);
  list.circle_filled({0, 0}, 4, kWhite);
  list.set_clip(std::nullopt);
  list.circle_filled({0, 0}, 5, kWhite);
  const std::vector<ClipRun> expected{{0, map}, {2, other}, {3, map}, {4, std::nullopt}};
  EXPECT_EQ(list.clip_runs(), expected);
  list.clear();
  EXPECT_TRUE(list.clip_runs().empty());
}

TEST(Color32, PremultipliesAndConvertsBackForImGui) {
  EXPECT_EQ(Color32::from_rgba_unmultiplied(200, 100, 50, 0), Color32::transparent());
  EXPECT_EQ(Color32::from_rgba_unmultiplied(200, 100, 50, 255), Color32::opaque(200, 100, 50));
  const auto half = Color32::from_rgba_unmultiplied(200, 100, 50, 128);
  // Each channel is scaled by alpha: 200 * 128 / 255 is about 100.4, stored as 100.
  EXPECT_EQ(half, (Color32{100, 50, 25, 128}));
  const std::uint32_t im = to_imgui(half);
  EXPECT_EQ(im >> 24U, 128U);
  // Premultiplying lost precision: 100 * 255 / 128 is about 199.2, hence the tolerance.
  EXPECT_NEAR(static_cast<double>(im & 0xFFU), 200.0, 2.0);
}

TEST(AlphaFromFraction, ClampsTruncatesAndTakesNaNAsZero) {
  // 0.5 * 255 is 127.5, and truncation gives 127 where rounding would give 128.
  EXPECT_EQ(alpha_from_fraction(0.5F), 127);
  EXPECT_EQ(alpha_from_fraction(2.0F), 255);
  EXPECT_EQ(alpha_from_fraction(-1.0F), 0);
  EXPECT_EQ(alpha_from_fraction(std::numeric_limits<float>::quiet_NaN()), 0);
  // A plain cast of an out-of-range value or NaN to an integer is undefined behaviour in C++, so
  // these inputs need defined results.
  EXPECT_EQ(saturating_cast<std::int32_t>(1e20), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_cast<std::int64_t>(-std::numeric_limits<double>::infinity()),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(saturating_cast<std::uint32_t>(std::numeric_limits<double>::quiet_NaN()), 0U);
}

TEST(FakeTextMeasurer, MeasuresCodePointsAndWrapsRows) {
  const FakeTextMeasurer m;
  // At size 10 each code point is 5 wide and each row 10 high.
  EXPECT_EQ(m.measure("abcd", FontId{FontFamily::Game, 10}), (Point{20, 10}));
  EXPECT_EQ(m.measure("\xE2\x82\xAC", FontId{FontFamily::Game, 10}), (Point{5, 10}));  // one code point
  // Two characters fit in 12, since a third would need 15, so six characters make three rows.
  EXPECT_EQ(m.measure("abcdef", FontId{FontFamily::Game, 10}, 12.0F), (Point{10, 30}));
}

}  // namespace
}  // namespace qh_collab_ui
