/*
 * Pins down which ships an upgrade applies to, how camera rings are interpolated and raised by a
 * height, and how parse errors read. The tests build small structs in place and edit them between
 * checks, so later expectations depend on the edits above them.
 */
#include "dovuzeruro/game_params/helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace dovuzeruro::game_params {
namespace {

TEST(ModernizationApplies, NeedsEveryCriterionOrANamedShip) {
  Modernization m;
  m.ship_types = {"Cruiser"};
  m.nations = {"USA"};
  m.groups = {"upgradeable"};
  m.ship_levels = {5, 6};
  EXPECT_TRUE(modernization_applies(m, "S", 5, "Cruiser", "USA", "upgradeable"));
  EXPECT_FALSE(modernization_applies(m, "S", 7, "Cruiser", "USA", "upgradeable"));
  // Naming the ship overrides the level mismatch: 7 is still outside {5, 6}, yet the upgrade now
  // applies.
  m.ships = {"S"};
  EXPECT_TRUE(modernization_applies(m, "S", 7, "Cruiser", "USA", "upgradeable"));
  // Exclusion beats both a full match and the name in ships.
  m.excludes = {"S"};
  EXPECT_FALSE(modernization_applies(m, "S", 5, "Cruiser", "USA", "upgradeable"));
  // The copy still carries the name and the exclusion; both are cleared so that the empty level
  // list alone decides.
  Modernization no_levels = m;
  no_levels.ships.clear();
  no_levels.excludes.clear();
  no_levels.ship_levels.clear();
  EXPECT_FALSE(modernization_applies(no_levels, "S", 5, "Cruiser", "USA", "upgradeable"));
}

TEST(OuterRing, InterpolatesAndAddsTheHeightForSomeTags) {
  CameraTrajectory c;
  c.outer = Trajectory{{{{0, 1, 2}, {10, 11, 12}}}, {{{1, 2}, {3, 4}}}, false};
  EXPECT_FALSE(outer_ring_at(CameraTrajectory{}, 0.5F, 1).has_value());
  // Positions beyond the ends clamp: -1 gives the first point, 2 the last.
  EXPECT_EQ(outer_ring_at(c, -1, 0)->pos_center, (std::array<float, 3>{0, 1, 2}));
  EXPECT_EQ(outer_ring_at(c, 2, 0)->semi_axes, (std::array<float, 2>{3, 4}));
  for (const auto& [tags, bonus] :
       std::vector<std::pair<std::string, bool>>{{"AT", true}, {"AB", false}, {"", false}, {"xyz", false}}) {
    c.tags = tags;
    // The height counts twice: 1 + 2 * 5 = 11.
    EXPECT_EQ(outer_ring_at(c, 0, 5)->pos_center[1], bonus ? 11.0F : 1.0F) << tags;
  }
}

TEST(CameraRings, InnerAndOuterFollowOneHeightRule) {
  CameraTrajectory c;
  c.pos_center = {{{0, 10, 0}, {0, 20, 0}}};
  c.semi_axes = {{{100, 50}, {200, 150}}};
  c.outer = Trajectory{{{{0, 30, 0}, {0, 40, 0}}}, {{{300, 250}, {400, 350}}}, false};
  EXPECT_EQ(inner_ring_at(c, 0.5F, 0), (CameraRing{{150, 100}, {0, 15, 0}}));
  EXPECT_EQ(inner_ring_at(c, NAN, 0), inner_ring_at(c, 0, 0));
  EXPECT_EQ(camera_ring_at(c, 1.5F, 0), outer_ring_at(c, 1, 0));
  struct Case {
    const char* tags;
    bool ignore_height;
    float raised_by;
  };
  // A B or b after T cancels the raise, lower-case t earns none, and the ignore flag overrides a
  // matching tag.
  const Case cases[] = {{"T", false, 1}, {"M", false, 1},  {"O", false, 1},   {"A", false, 1}, {"TB", false, 0},
                        {"P", false, 0}, {"Tb", false, 0}, {"XYZ", false, 0}, {"t", false, 0}, {"T", true, 0}};
  for (const Case& k : cases) {
    c.tags = k.tags;
    c.ignore_height_multiplier = k.ignore_height;
    // The outer trajectory has its own flag, so both are set to keep the rings comparable.
    c.outer->ignore_height_multiplier = k.ignore_height;
    EXPECT_FLOAT_EQ(inner_ring_at(c, 0, 0.5F).pos_center[1], 10 + k.raised_by) << k.tags;
    EXPECT_FLOAT_EQ(outer_ring_at(c, 0, 0.5F)->pos_center[1], 30 + k.raised_by) << k.tags;
  }
}

TEST(ParseError, PrintsItsThreeCases) {
  using namespace parser_utils;
  EXPECT_EQ((ParseError{TooShort{255, 16, 4}}).to_string(), "data too short: need 16 bytes at offset 0xff, have 4");
  // Here both numbers print in hex, whereas TooShort prints its byte counts in decimal.
  EXPECT_EQ((ParseError{OffsetOutOfBounds{4096, 16}}).to_string(),
            "array offset 0x1000 is out of bounds (data length 0x10)");
  EXPECT_EQ((ParseError{Other{"x"}}).to_string(), "parse error: x");
}

}  // namespace
}  // namespace dovuzeruro::game_params
