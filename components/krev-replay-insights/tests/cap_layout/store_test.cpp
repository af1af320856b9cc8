/*
 * Checks the in-memory set of layouts: when two point lists count as equal, and how that rule
 * drives inserting, removing duplicates and listing. Equality is tested first by a table of cases,
 * since the later tests rest on it. `insert` applies the rule on entry, while `put` bypasses it,
 * which is how the removal test gets duplicates into a set.
 */
#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "krev_replay_insights/cap_layout/layout.hpp"
#include "support.hpp"

namespace {

using namespace cap_layout_test;
using krev_replay_insights::cap_layout::cap_points_equal;
using krev_replay_insights::cap_layout::CapLayoutKey;

// One constant gives both sides the same bit pattern, which is what makes a NaN position match
// itself.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct PointsCase {
  const char* name;
  std::vector<CapLayoutPoint> a;
  std::vector<CapLayoutPoint> b;
  bool equal;
};

// Works on a copy, so `p0` keeps its defaults while the changed point differs from it in these
// three fields alone.
CapLayoutPoint with(CapLayoutPoint p, std::uint8_t kind, std::int64_t team, bool enabled) {
  p.control_point_type = kind;
  p.team_id = team;
  p.enabled = enabled;
  return p;
}

// Points are sorted by index and then compared pair by pair, so indices 0, 1 match 5, 9. Positions
// compare by their bits, which parts +0 from -0 and lets equal NaNs match. Radii compare as
// floats, where +0 equals -0 and NaN equals nothing.
TEST(CapLayoutStore, PointsCompareByPositionAndRadiusInIndexOrder) {
  const auto p0 = point(0, 1, 2, 3);
  const auto p1 = point(1, 4, 5, 6);
  const std::vector<PointsCase> cases = {
      {"both empty", {}, {}, true},
      {"other length", {p0}, {p0, p1}, false},
      {"same points in another order", {p0, p1}, {p1, p0}, true},
      {"one radius differs", {p0, p1}, {p0, point(1, 4, 5, 6.5F)}, false},
      {"team, kind and flag ignored", {p0}, {with(p0, 4, 1, true)}, true},
      {"index only orders", {point(0, 1, 2, 3), point(1, 4, 5, 6)}, {point(5, 1, 2, 3), point(9, 4, 5, 6)}, true},
      {"x +0 and -0 differ", {point(0, 0.0F, 1, 1)}, {point(0, -0.0F, 1, 1)}, false},
      {"z +0 and -0 differ", {point(0, 1, 0.0F, 1)}, {point(0, 1, -0.0F, 1)}, false},
      {"radius +0 equals -0", {point(0, 1, 1, 0.0F)}, {point(0, 1, 1, -0.0F)}, true},
      {"same NaN x matches", {point(0, kNaN, 1, 1)}, {point(0, kNaN, 1, 1)}, true},
      {"NaN radius never matches", {point(0, 1, 1, kNaN)}, {point(0, 1, 1, kNaN)}, false},
      // Equal indices keep their list order.
      {"equal indices stay in list order",
       {point(0, 1, 1, 1), point(0, 2, 2, 2)},
       {point(0, 2, 2, 2), point(0, 1, 1, 1)},
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cap_points_equal(c.a, c.b), c.equal) << c.name;
    // The other way round as well, because the result must not depend on which list comes first.
    EXPECT_EQ(cap_points_equal(c.b, c.a), c.equal) << c.name;
  }
}

TEST(CapLayoutStore, InsertKeepsOneLayoutPerKeyAndPerPointsOfAMap) {
  CapLayoutDb db;
  const std::vector points{point(0, 1, 2, 3), point(1, 4, 5, 6)};
  EXPECT_TRUE(db.insert(layout(1, 10, points)));

  // A known key is never replaced, even by other points.
  EXPECT_FALSE(db.insert(layout(1, 10, {point(0, 9, 9, 9)}, 0, "other name")));
  EXPECT_EQ(db.entries().at({1, 10}).map_name, "map");

  // Another scenario of the map with the same points in another order.
  EXPECT_FALSE(db.insert(layout(1, 11, {points[1], points[0]})));
  EXPECT_TRUE(db.insert(layout(1, 12, {point(0, 1, 2, 3), point(1, 4, 5, 7)})));
  // Another map with equal points.
  EXPECT_TRUE(db.insert(layout(2, 10, points)));
  // No points equals no points.
  EXPECT_TRUE(db.insert(layout(3, 1, {})));
  EXPECT_FALSE(db.insert(layout(3, 2, {})));
  // NaN radii never make duplicates.
  EXPECT_TRUE(db.insert(layout(4, 1, {point(0, 1, 1, kNaN)})));
  EXPECT_TRUE(db.insert(layout(4, 2, {point(0, 1, 1, kNaN)})));

  // The six are (1, 10), (1, 12), (2, 10), (3, 1), (4, 1) and (4, 2).
  EXPECT_EQ(db.len(), 6U);
  EXPECT_TRUE(db.contains(1, 12));
  EXPECT_FALSE(db.contains(1, 11));
}

TEST(CapLayoutStore, RemoveDuplicatesKeepsTheLowestKeyOfEachGroup) {
  CapLayoutDb db;
  const std::vector points{point(0, 1, 2, 3)};
  db.put({7, 30}, layout(7, 30, points));
  db.put({7, 10}, layout(7, 10, points));
  db.put({7, 20}, layout(7, 20, points));
  db.put({8, 1}, layout(8, 1, points));
  db.put({9, 1}, layout(9, 1, {point(0, 1, 1, kNaN)}));
  db.put({9, 2}, layout(9, 2, {point(0, 1, 1, kNaN)}));

  // The removed keys come back in ascending order although 30 was put in before 20. Left are (7,
  // 10), (8, 1), (9, 1) and (9, 2).
  EXPECT_EQ(db.remove_duplicate_keys(), (std::vector<CapLayoutKey>{{7, 20}, {7, 30}}));
  EXPECT_EQ(db.len(), 4U);
  EXPECT_TRUE(db.contains(7, 10));
  EXPECT_EQ(db.remove_duplicates(), 0U);
  EXPECT_EQ(db.len(), 4U);
}

TEST(CapLayoutStore, ListingsSortByGameModeAndByNameBytes) {
  CapLayoutDb db;
  EXPECT_TRUE(db.known_maps().empty());
  EXPECT_TRUE(db.layouts_for_map(1).empty());

  // The three layouts of map 1 need different points, or `insert` would refuse the later ones.
  db.insert(layout(1, 1, {point(0, 1, 1, 1)}, 1, "a"));
  db.insert(layout(1, 2, {point(0, 2, 2, 2)}, 7, "a"));
  db.insert(layout(1, 3, {point(0, 3, 3, 3)}, 2, "a"));
  db.insert(layout(2, 1, {}, 0, "ab"));
  db.insert(layout(3, 1, {}, 0, "B"));

  std::vector<std::uint32_t> modes;
  for (const auto* l : db.layouts_for_map(1)) modes.push_back(l->game_mode);
  EXPECT_EQ(modes, (std::vector<std::uint32_t>{1, 2, 7}));
  EXPECT_TRUE(db.layouts_for_map(4).empty());

  using Map = std::pair<std::uint32_t, std::string>;
  // Map 1 is listed once for its three layouts. "B" is byte 0x42 and "a" is 0x61, so capitals come
  // first, and "a" precedes the longer "ab".
  EXPECT_EQ(db.known_maps(), (std::vector<Map>{{3, "B"}, {1, "a"}, {2, "ab"}}));
}

}  // namespace
