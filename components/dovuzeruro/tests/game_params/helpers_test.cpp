#include "dovuzeruro/game_params/helpers.hpp"

#include <gtest/gtest.h>

namespace dovuzeruro::game_params {
namespace {

TEST(BurnChance, AppliesTheSixFactorsInOrder) {
  const auto r = burn_chance_params(10, 0.3F,
                                    {{"burnChanceFactorHighLevel", 0.5F},
                                     {"artilleryBurnChanceBonus", 0.1F},
                                     {"burnChanceMultiplier", 2.0F},
                                     {"burnChanceBonus", 0.05F},
                                     {"burnChanceFactorSmall", 9.0F}},
                                    false);
  EXPECT_EQ(r.value, ((0.3F * 0.5F * 1.0F) + 0.1F) * 2.0F + 0.05F + 0.0F);
  EXPECT_NEAR(r.value, 0.55F, 1e-6F);
  const std::array<std::pair<std::string_view, bool>, 6> expected = {{{"burnChanceFactorHighLevel", false},
                                                                      {"burnChanceGMGSMultiplier", false},
                                                                      {"artilleryBurnChanceBonus", true},
                                                                      {"burnChanceMultiplier", false},
                                                                      {"burnChanceBonus", true},
                                                                      {"burnChanceFactorBig", true}}};
  EXPECT_EQ(r.applied, expected);
  EXPECT_EQ(burn_chance_params(7, 0.3F, {}, true).applied[0].first, "burnChanceFactorLowLevel");
  EXPECT_EQ(burn_chance_params(7, 0.3F, {}, true).value, 0.3F);
  EXPECT_EQ(burn_chance_params(8, 0.3F, {{"burnChanceFactorSmall", -1.0F}}, true).value, 0.3F - 1.0F);
}

TEST(ModernizationApplies, NeedsEveryCriterionOrANamedShip) {
  Modernization m;
  m.ship_types = {"Cruiser"};
  m.nations = {"USA"};
  m.groups = {"upgradeable"};
  m.ship_levels = {5, 6};
  EXPECT_TRUE(modernization_applies(m, "S", 5, "Cruiser", "USA", "upgradeable"));
  EXPECT_FALSE(modernization_applies(m, "S", 7, "Cruiser", "USA", "upgradeable"));
  m.ships = {"S"};
  EXPECT_TRUE(modernization_applies(m, "S", 7, "Cruiser", "USA", "upgradeable"));
  m.excludes = {"S"};
  EXPECT_FALSE(modernization_applies(m, "S", 5, "Cruiser", "USA", "upgradeable"));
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
  EXPECT_EQ(outer_ring_at(c, -1, 0)->pos_center, (std::array<float, 3>{0, 1, 2}));
  EXPECT_EQ(outer_ring_at(c, 2, 0)->semi_axes, (std::array<float, 2>{3, 4}));
  for (const auto& [tags, bonus] :
       std::vector<std::pair<std::string, bool>>{{"AT", true}, {"AB", false}, {"", false}, {"xyz", false}}) {
    c.tags = tags;
    EXPECT_EQ(outer_ring_at(c, 0, 5)->pos_center[1], bonus ? 11.0F : 1.0F) << tags;
  }
}

TEST(HexIds, WriteSixteenDigitsAndIndentedLists) {
  EXPECT_EQ(hex_id_text(0), "0x0000000000000000");
  EXPECT_EQ(hex_id_text(4096), "0x0000000000001000");
  EXPECT_EQ(hex_id_text(~std::uint64_t{0}), "0xffffffffffffffff");
  EXPECT_EQ(serialize_hex_ids({}, 1), "[]");
  EXPECT_EQ(serialize_hex_ids({1, 2}, 1), "[\n    \"0x0000000000000001\",\n    \"0x0000000000000002\"\n  ]");
}

TEST(ParseError, PrintsItsThreeCases) {
  using namespace parser_utils;
  EXPECT_EQ((ParseError{TooShort{255, 16, 4}}).to_string(), "data too short: need 16 bytes at offset 0xff, have 4");
  EXPECT_EQ((ParseError{OffsetOutOfBounds{4096, 16}}).to_string(),
            "array offset 0x1000 is out of bounds (data length 0x10)");
  EXPECT_EQ((ParseError{Other{"x"}}).to_string(), "parse error: x");
}

}  // namespace
}  // namespace dovuzeruro::game_params
