/*
 * Checks that burn_chance_params folds named modifiers into a base chance, one after another, and
 * reports which name it used at each step and how.
 */
#include "dovuzeruro/game_params/burn_chance.hpp"

#include <gtest/gtest.h>

namespace dovuzeruro::game_params {
namespace {

TEST(BurnChance, AppliesTheSixFactorsInOrder) {
  // The last argument is false, so the 9.0 under burnChanceFactorSmall must stay out of the
  // result.
  const auto r = burn_chance_params(10, 0.3F,
                                    {{"burnChanceFactorHighLevel", 0.5F},
                                     {"artilleryBurnChanceBonus", 0.1F},
                                     {"burnChanceMultiplier", 2.0F},
                                     {"burnChanceBonus", 0.05F},
                                     {"burnChanceFactorSmall", 9.0F}},
                                    false);
  // Absent multipliers count as 1 and absent bonuses as 0: 0.15, then 0.25, 0.5 and 0.55. Exact
  // equality also pins the order of the float operations.
  EXPECT_EQ(r.value, ((0.3F * 0.5F * 1.0F) + 0.1F) * 2.0F + 0.05F + 0.0F);
  EXPECT_NEAR(r.value, 0.55F, 1e-6F);
  // True marks a step that adds, false one that multiplies.
  const std::array<std::pair<std::string_view, bool>, 6> expected = {{{"burnChanceFactorHighLevel", false},
                                                                      {"burnChanceGMGSMultiplier", false},
                                                                      {"artilleryBurnChanceBonus", true},
                                                                      {"burnChanceMultiplier", false},
                                                                      {"burnChanceBonus", true},
                                                                      {"burnChanceFactorBig", true}}};
  EXPECT_EQ(r.applied, expected);
  EXPECT_EQ(burn_chance_params(7, 0.3F, {}, true).applied[0].first, "burnChanceFactorLowLevel");
  EXPECT_EQ(burn_chance_params(7, 0.3F, {}, true).value, 0.3F);
  // The sum is not clamped at zero: this gives about -0.7.
  EXPECT_EQ(burn_chance_params(8, 0.3F, {{"burnChanceFactorSmall", -1.0F}}, true).value, 0.3F - 1.0F);
}

}  // namespace
}  // namespace dovuzeruro::game_params
