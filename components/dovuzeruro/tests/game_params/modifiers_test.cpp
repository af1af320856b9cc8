/*
 * Checks how modifiers become the lines of text shown to a player. A name and version select a
 * table row that decides unit, sign and scaling, and the message catalogue supplies the title,
 * with the raw name as fallback. The tests go from formatting one value, through the table rows
 * themselves, to whole lists where a value is first chosen by species. They share one small
 * catalogue in which only a few modifiers have a title.
 */
#include "dovuzeruro/game_params/modifiers.hpp"

#include <gtest/gtest.h>

namespace dovuzeruro::game_params {
namespace {

// Built on first use and kept for the whole run, so the returned reference stays valid in every
// test. The tests only read it.
const GameMetadataProvider& catalogue() {
  static const auto provider = [] {
    auto p = GameMetadataProvider::from_parts({}, {});
    // Most modifiers in the cases have no entry here on purpose, so their expected text ends in
    // the raw name. The torpedo reload title exists only in its destroyer form, which lets the
    // cases tell the species title from the plain one.
    p->set_translations(gettext::MessageCatalog::from_map({
        {"IDS_PERCENT", "%"},
        {"IDS_SECOND", "s"},
        {"IDS_KILOMETER", "km"},
        {"IDS_PARAMS_MODIFIER_VISIBILITYFACTOR", "Detectability"},
        {"IDS_PARAMS_MODIFIER_TORPEDORELOADTIME_DESTROYER", "Torpedo reload (DD)"},
        {"IDS_PARAMS_MODIFIER_INVULNERABLE", "Invulnerable"},
    }));
    return p;
  }();
  return *provider;
}

constexpr krev_core::GameVersion kVersion{12, 3, 0, 0};

struct FormatCase {
  const char* name;
  float value;
  Species species;
  // Without a value, the modifier must give no line at all, which differs from an empty line.
  std::optional<std::string> expected;
};

// A factor is shown as its distance from neutral: 0.9 gives (0.9 - 1) * 100 = -10%, and 1.0 gives
// nothing. A bonus has neutral 0, so 0.01 gives +1%. Whether a positive number gets a plus depends
// on the modifier: torpedoReloadTime prints 10 s, torpedoBomberAimingTime prints +2 s. From 2
// upwards one decimal is kept, so 12.25 becomes 12.3.
TEST(FormatModifier, Cases) {
  const FormatCase cases[] = {
      {"visibilityFactor", 0.9F, Species::Battleship, "-10% Detectability"},
      {"visibilityFactor", 1.0F, Species::Battleship, std::nullopt},
      {"artilleryBurnChanceBonus", 0.01F, Species::Battleship, "+1% artilleryBurnChanceBonus"},
      // The species title only when the plain one is missing.
      {"torpedoReloadTime", -5.0F, Species::Destroyer, "-5 s Torpedo reload (DD)"},
      {"torpedoReloadTime", -5.0F, Species::Cruiser, "-5 s torpedoReloadTime"},
      {"visibilityFactor", 0.9F, Species::Destroyer, "-10% Detectability"},
      // Rounding: two decimals below 2, half away from zero, trailing zeros dropped, no "-0".
      {"torpedoReloadTime", 1.234F, Species::Battleship, "1.23 s torpedoReloadTime"},
      {"torpedoReloadTime", 0.5F, Species::Battleship, "0.5 s torpedoReloadTime"},
      {"torpedoReloadTime", 1.999F, Species::Battleship, "2 s torpedoReloadTime"},
      {"torpedoReloadTime", 12.25F, Species::Battleship, "12.3 s torpedoReloadTime"},
      {"torpedoReloadTime", 10.0F, Species::Battleship, "10 s torpedoReloadTime"},
      {"torpedoBomberAimingTime", -0.004F, Species::Battleship, "+0 s torpedoBomberAimingTime"},
      {"torpedoBomberAimingTime", 2.0F, Species::Battleship, "+2 s torpedoBomberAimingTime"},
      {"torpedoBomberAimingTime", -2.0F, Species::Battleship, "-2 s torpedoBomberAimingTime"},
      // Sign modes: magnitude drops the sign, always shows the title even at neutral.
      {"newWaterline", -3.0F, Species::Battleship, "3  newWaterline"},
      {"boostCoeff", 0.0F, Species::Battleship, "boostCoeff"},
      {"boostCoeff", 0.5F, Species::Battleship, "boostCoeff"},
      {"callFightersCantSeeShips", 1.0F, Species::Battleship, "callFightersCantSeeShips"},
      // No unit text: two blanks between number and title.
      {"additionalConsumables", 1.0F, Species::Battleship, "+1  additionalConsumables"},
      {"artilleryAlertMinDistance", 5.0F, Species::Battleship, std::nullopt},
      {"noSuchModifier", 5.0F, Species::Battleship, std::nullopt},
      // Special values replace the whole line, with the key when the game has no text.
      {"maxCapacity", -1.0F, Species::Battleship, "IDS_PARAMS_MODIFIER_CONSUMABLES_INFINITY_CAPACITY"},
      {"invulnerable", 1.0F, Species::Battleship, "Invulnerable"},
      // Distance rows never scale a real distance down to zero.
      {"workRange", 5.0F, Species::Battleship, "5 km workRange"},
      {"hydrophoneWaveRadius", 3.5F, Species::Battleship, "3.5 km hydrophoneWaveRadius"},
      {"aimRange", 12.0F, Species::Battleship, "12 km aimRange"},
      {"visionXRayTorpedoDist", 2.5F, Species::Battleship, "2.5 km visionXRayTorpedoDist"},
      {"radius_RageMode", 1.5F, Species::Battleship, "1.5 km radius_RageMode"},
  };
  for (const auto& c : cases) {
    // Comparing optionals checks text and absence together, as an empty one equals only another
    // empty one.
    EXPECT_EQ(format_modifier(kVersion, c.name, c.value, c.species, catalogue()), c.expected)
        << c.name << " " << c.value;
  }
}

// Looks at the rows directly, without the formatting on top, so a wrong row can be told from a
// wrong format.
TEST(FormatModifier, TableRows) {
  const auto first = lookup_modifier_def(kVersion, "AAAuraDamage");
  const auto last = lookup_modifier_def(kVersion, "zoneLifetime");
  ASSERT_TRUE(first && last);
  EXPECT_EQ(first->unit, static_cast<std::uint8_t>(ModifierUnit::Percent));
  EXPECT_EQ(last->neutral, 1.0F);
  // Names must match exactly, case included; the same name with a capital F is found in the format
  // cases.
  EXPECT_EQ(lookup_modifier_def(kVersion, "visibilityfactor"), std::nullopt);
  const auto arc = lookup_modifier_def(kVersion, "ballisticsArcChangeUIText");
  ASSERT_TRUE(arc);
  EXPECT_EQ(arc->special_values.size(), 2U);
  for (const char* name : {"workRange", "aimRange", "hydrophoneWaveRadius", "visionXRayTorpedoDist",
                           "radius_RageMode"}) {
    // The value is multiplied by this number before printing, so a zero would turn 5 km into 0 km.
    EXPECT_NE(lookup_modifier_def(kVersion, name)->multiplier, 0.0F) << name;
  }
}

// Four modifiers go in and three lines come out, since only a modifier with a known neutral value
// can be dropped. mysteryFactor has no definition, so even its 1.0 is printed.
TEST(DescribeModifiers, ChoosesValuesAndFallsBack) {
  const std::vector<DisplayModifier> modifiers = {
      {"visibilityFactor", DisplayModifier::PerSpecies{0.5F, 0.6F, 0.7F, 0.8F, 0.9F, 0.95F}},
      {"visibilityFactor", 1.0F},  // neutral: no line
      {"mysteryFactor", 0.9F},
      {"mysteryFactor", 1.0F},
  };
  // The cruiser value is the fourth, 0.8, which prints as -20%.
  const auto cruiser = describe_modifiers(modifiers, {catalogue(), kVersion, Species::Cruiser});
  ASSERT_EQ(cruiser.size(), 3U);
  EXPECT_EQ(cruiser[0], (ModifierLine{"visibilityFactor", "-20% Detectability", false}));
  // The last member is true for a line that could only be given in raw form.
  EXPECT_EQ(cruiser[1], (ModifierLine{"mysteryFactor", "mysteryFactor = 0.9", true}));
  EXPECT_EQ(cruiser[2].text, "mysteryFactor = 1");

  // A species outside the six ship classes reads the battleship value.
  const auto other = describe_modifiers(modifiers, {catalogue(), kVersion, Species::Airship});
  EXPECT_EQ(other[0].text, "-30% Detectability");
  // Here the species comes as its own argument instead of in the context; the sixth value, 0.95,
  // gives -5%.
  const auto sub = describe_param_values(modifiers, {catalogue(), kVersion}, Species::Submarine);
  EXPECT_EQ(sub[0].text, "-5% Detectability");

  // With no species there is no way to choose among the six values, so the modifier gets a raw
  // placeholder line. Modifiers with a single value are treated as before, which keeps the count
  // at three.
  const auto none = describe_modifiers(modifiers, {catalogue(), kVersion, std::nullopt});
  EXPECT_EQ(none[0], (ModifierLine{"visibilityFactor", "visibilityFactor (per-species; no ship context)", true}));
  EXPECT_EQ(none.size(), 3U);
}

// The six class values must keep their order on the way to display form. The trailing list of the
// skill modifier has no counterpart there.
TEST(DescribeModifiers, FromSkillModifiers) {
  const std::vector<CrewSkillModifier> skill = {{"GMShotDelay", 1, 2, 3, 4, 5, 6, {"x"}}};
  const auto display = to_display_modifiers(skill);
  ASSERT_EQ(display.size(), 1U);
  EXPECT_EQ(display[0], (DisplayModifier{"GMShotDelay", DisplayModifier::PerSpecies{1, 2, 3, 4, 5, 6}}));
}

}  // namespace
}  // namespace dovuzeruro::game_params
