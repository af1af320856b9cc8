/*
 * Checks how world positions, lengths and ranges map onto the 768-unit map square, and how cap
 * points are numbered and converted for the protocol.
 */
#include "quillhaven/replay/board_state/board_state.hpp"

#include <gtest/gtest.h>

namespace quillhaven::replay::board_state {
namespace {

TEST(BoardCoordinates, WorldCornersAndCentreLandOnTheMapSquare) {
  struct Case {
    float x, z;
    float map_x, map_y;
  };
  // In a 1500-unit world x = 750 lies 750 / 1500 * 768 = 384 right of the centre, so at 768. Map y
  // runs against z, so z = 750 gives 0.
  for (const Case c : {Case{0, 0, 384, 384}, Case{750, 0, 768, 384}, Case{0, 750, 384, 0}, Case{-750, -750, 0, 768}}) {
    const Point map = world_to_map(c.x, c.z, 1500);
    EXPECT_NEAR(map.x, c.map_x, 1e-3) << c.x << "," << c.z;
    EXPECT_NEAR(map.y, c.map_y, 1e-3) << c.x << "," << c.z;
    const auto [x, z] = map_to_world(map, 1500);
    EXPECT_NEAR(x, c.x, 1e-2);
    EXPECT_NEAR(z, c.z, 1e-2);
  }
}

TEST(BoardCoordinates, LengthsAndRanges) {
  EXPECT_FLOAT_EQ(world_length_to_map(750, 1500), 384.0F);
  // 15 km on a 12000-unit map: 15000 / 360000 * 768.
  EXPECT_NEAR(metres_to_map(15000, 12000), 32.0F, 1e-4);
}

TEST(BoardCapPoints, ProtocolIndexKeepsItsLowBitsAndNextIndexFollowsTheHighest) {
  BoardCapPoint point{.id = 7, .index = (1ULL << 32) + 2, .team_id = 1, .world_x = 3, .world_z = -4, .radius = 90};
  const auto wire = to_protocol(point);
  // 2^32 + 2 comes out as 2, so a round trip does not restore an index this large.
  EXPECT_EQ(wire.index, 2U);
  EXPECT_EQ(wire.id, 7U);
  EXPECT_EQ(from_protocol(wire).index, 2U);
  EXPECT_EQ(from_protocol(wire).team_id, 1);

  EXPECT_EQ(next_cap_index({}), 0U);
  // The highest index decides, 4 + 1 = 5, not the count (3) or the last element (1).
  EXPECT_EQ(next_cap_index({BoardCapPoint{.index = 0}, BoardCapPoint{.index = 4}, BoardCapPoint{.index = 1}}), 5U);
}

}  // namespace
}  // namespace quillhaven::replay::board_state
