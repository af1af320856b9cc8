/*
 * Checks how a list of crew skill modifiers is folded into one value per name for a given species.
 * Each table case passes its modifiers through the fold and compares the single entry it expects,
 * both its number and whether it was added or multiplied. A second test feeds names the fold does
 * not know and checks the error that lists them. The cases are independent and share only the game
 * version.
 */
#include "dovuzeruro/game_params/modifier_fold.hpp"

#include <gtest/gtest.h>

namespace dovuzeruro::game_params {
namespace {

constexpr krev_core::GameVersion kVersion{14, 3, 0, 0};

// Values in class order: AirCarrier, Auxiliary, Battleship, Cruiser, Destroyer, Submarine.
CrewSkillModifier per_class(std::string name, std::array<float, 6> v) {
  // The values are placed by position, so the array must keep the order given above; swapping two
  // would silently give a class another class's value. The last member stays empty.
  return CrewSkillModifier{std::move(name), v[0], v[1], v[2], v[3], v[4], v[5], {}};
}
CrewSkillModifier uniform(std::string name, float value) {
  return CrewSkillModifier::uniform(std::move(name), value, {});
}

// The fixed factor case gives 0.5 * 0.5 = 0.25 and the fixed bonus case 0.25 + 0.5 = 0.75. For
// BuildingType the two zero bonuses each count as 1.0, so their sum is 2 rather than 0.
TEST(FoldShipModifiers, AddsBonusesAndMultipliesFactorsForTheClass) {
  struct Case {
    const char* what;
    std::vector<CrewSkillModifier> modifiers;
    Species species;
    const char* name;
    float value;
    // The mode the fold must report for the name; it is not passed in.
    bool additive;
  } cases[] = {
      {"fixed factor",
       {per_class("reloadFactor", {1, 1, 1, 0.5F, 1, 1}), per_class("reloadFactor", {1, 1, 1, 0.5F, 1, 1})},
       Species::Cruiser,
       "reloadFactor",
       0.25F,
       false},
      {"fixed bonus",
       {per_class("yawSpeedBonus", {0, 0, 0, 0, 0.25F, 0}), per_class("yawSpeedBonus", {0, 0, 0, 0, 0.5F, 0})},
       Species::Destroyer,
       "yawSpeedBonus",
       0.75F,
       true},
      {"class value",
       {per_class("burnChanceMultiplier", {1, 2, 3, 4, 5, 6})},
       Species::Auxiliary,
       "burnChanceMultiplier",
       2,
       false},
      {"last class",
       {per_class("burnChanceMultiplier", {1, 2, 3, 4, 5, 6})},
       Species::Submarine,
       "burnChanceMultiplier",
       6,
       false},
      // A species that is no ship class takes 1.0 from every modifier, bonuses included.
      {"other species factor", {uniform("reloadFactor", 0.5F)}, Species::BuildingType, "reloadFactor", 1, false},
      {"other species bonuses",
       {uniform("yawSpeedBonus", 0), uniform("yawSpeedBonus", 0)},
       Species::BuildingType,
       "yawSpeedBonus",
       2,
       true},
      // Decided by the definition's neutral value: 0 adds, 20 multiplies.
      {"neutral zero",
       {uniform("burnChanceBonus", 0.01F), uniform("burnChanceBonus", 0.02F)},
       Species::Cruiser,
       "burnChanceBonus",
       0.03F,
       true},
      {"neutral twenty",
       {uniform("mgVisibilityTime", 2), uniform("mgVisibilityTime", 3)},
       Species::Cruiser,
       "mgVisibilityTime",
       6,
       false},
  };
  for (const auto& c : cases) {
    const auto fold = fold_ship_modifiers(c.modifiers, c.species, kVersion);
    ASSERT_TRUE(fold) << c.what;
    EXPECT_EQ(fold->species, c.species) << c.what;
    // Two modifiers with the same name must end up in one entry, not two.
    EXPECT_EQ(fold->values.size(), 1u) << c.what;
    // The comparison allows a few units in the last place, as a sum like 0.01F + 0.02F need not
    // equal 0.03F exactly.
    EXPECT_FLOAT_EQ(fold->values.at(c.name), c.value) << c.what;
    EXPECT_EQ(fold->additive.at(c.name), c.additive) << c.what;
  }
  // An empty list is a success with no entries, and the species is still passed through.
  const auto empty = fold_ship_modifiers({}, Species::Destroyer, kVersion);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->values.empty() && empty->additive.empty());
  EXPECT_EQ(empty->species, Species::Destroyer);
}

TEST(FoldShipModifiers, ListsEveryUnknownNameSortedOnce) {
  // "ReloadFactor" differs from a fixed name only in case, so it is looked up like any other name.
  const std::vector<CrewSkillModifier> modifiers = {
      uniform("zeta", 1), uniform("reloadFactor", 0.5F), uniform("alpha", 1), uniform("zeta", 1), uniform("abc", 1),
      uniform("ab", 1),   uniform("ReloadFactor", 1),    uniform("B", 1)};
  const auto fold = fold_ship_modifiers(modifiers, Species::Cruiser, kVersion);
  ASSERT_FALSE(fold);
  // Sorting is by byte value, so capitals come before small letters. Of the eight modifiers,
  // reloadFactor is known and zeta occurs twice, which leaves six names.
  EXPECT_EQ(fold.error().names, (std::vector<std::string>{"B", "ReloadFactor", "ab", "abc", "alpha", "zeta"}));
}

}  // namespace
}  // namespace dovuzeruro::game_params
