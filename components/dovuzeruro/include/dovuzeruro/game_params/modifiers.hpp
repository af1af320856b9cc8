#pragma once
// Modifier values as a player reads them: the built-in display table of modifier names, the
// formatting of one value with its unit and the lines of a parameter's whole modifier list.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "krev_core/game_version.hpp"

namespace dovuzeruro::game_params {

enum class ModifierUnit : std::uint8_t {
  Meter,
  Second,
  Kilometer,
  Knot,
  Percent,
  DegreePerSecond,
  UnitsPerSecond,
  None,       // code 7
  NoneOther,  // code 8
};

enum class SignMode : std::uint8_t { Signed, Magnitude, Always };

struct SpecialValue {
  float value = 0;
  std::string_view key;
};

struct ModifierDef {
  std::span<const SpecialValue> special_values;
  float neutral = 0;
  float multiplier = 1;
  std::uint8_t decimals = 1;
  std::uint8_t unit = 0;  // a ModifierUnit code; codes past the enum have no unit text
  SignMode sign_mode = SignMode::Signed;
  bool plus_sign = false;
  bool hidden = false;
  bool title_only = false;
};

// A modifier to format: one value for every species, or one per ship species in the order
// AirCarrier, Auxiliary, Battleship, Cruiser, Destroyer, Submarine.
struct DisplayModifier {
  using PerSpecies = std::array<float, 6>;
  std::string name;
  std::variant<float, PerSpecies> values;
  friend bool operator==(const DisplayModifier&, const DisplayModifier&) = default;
};

struct ModifierLine {
  std::string name;
  std::string text;
  bool raw = false;  // not a formatted modifier but a fallback text
  friend bool operator==(const ModifierLine&, const ModifierLine&) = default;
};

// The game texts and game version that formatting reads.
struct FormatContext {
  const GameDataLookup& lookup;
  krev_core::GameVersion version;
};

struct ModifierContext {
  const GameDataLookup& lookup;
  krev_core::GameVersion version;
  std::optional<Species> species;
};

// The display row of a modifier name (exact, case-sensitive), or none.
std::optional<ModifierDef> lookup_modifier_def(const krev_core::GameVersion& version, std::string_view name);

// The display text of one modifier value; none when the modifier is not to be shown.
std::optional<std::string> format_modifier(const krev_core::GameVersion& version, std::string_view name, float value,
                                           Species species, const GameDataLookup& lookup);

// One line per shown modifier, in list order.
std::vector<ModifierLine> describe_modifiers(std::span<const DisplayModifier> modifiers,
                                             const ModifierContext& context);
std::vector<ModifierLine> describe_param_values(std::span<const DisplayModifier> modifiers,
                                                const FormatContext& context, std::optional<Species> species);

// The formatted lines of `modifiers` for one species (CrewSkillModifier::value_for_species); modifiers
// that are not shown leave no line.
std::vector<std::string> modifier_lines(std::span<const CrewSkillModifier> modifiers, Species species,
                                        const FormatContext& context);

// Every modifier in order as a per-species display modifier; excluded consumables are not carried.
std::vector<DisplayModifier> to_display_modifiers(std::span<const CrewSkillModifier> modifiers);

}  // namespace dovuzeruro::game_params
