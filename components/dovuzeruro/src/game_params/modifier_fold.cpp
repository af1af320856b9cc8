/*
 * Combines a list of modifiers into one value per name for a given ship species. Each name is
 * either a bonus, which adds up from 0, or a factor, which multiplies from 1. The kind comes from
 * a fixed table or the versioned modifier definitions and is stored with the result. If a name has
 * no known kind, the caller gets the unknown names instead of a partial fold.
 */
#include "dovuzeruro/game_params/modifier_fold.hpp"

#include "dovuzeruro/game_params/modifiers.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace dovuzeruro::game_params {
namespace {

// Names decided without a modifier definition (true: a bonus that adds up).
constexpr std::pair<std::string_view, bool> kFixedKinds[] = {
    {"reloadFactor", false},
    {"yawSpeedBonus", true},
    {"buffsStartPool", true},
    {"uwCoeffMultiplier", false},
    {"healthRegenPercent", true},
    {"burnChanceMultiplier", false},
    {"planeEmptyReturnSpeed", false},
    {"burnChanceGMGSMultiplier", false},
    {"hydrophoneWaveSpeedCoeff", false},
    {"burnChanceFactorHighLevel", false},
    {"engineForwardForsagePower", false},
    {"engineBackwardForsagePower", false},
};

// The fixed table is searched first, so its entries override any definition for the same name.
// Nullopt means that the name is in neither place.
std::optional<bool> kind_of(std::string_view name, const krev_core::GameVersion& version) {
  for (const auto& [fixed, additive] : kFixedKinds) {
    if (fixed == name) return additive;
  }
  // A modifier whose neutral value is zero (of either sign) is a bonus; every other neutral value a factor.
  if (const auto def = lookup_modifier_def(version, name)) return def->neutral == 0.0F;
  return std::nullopt;
}

}  // namespace

std::string UnknownModifiers::to_string() const { return fmt::format("unknown modifiers: {}", fmt::join(names, ", ")); }

std::expected<ShipModifierFold, UnknownModifiers> fold_ship_modifiers(std::span<const CrewSkillModifier> modifiers,
                                                                      Species species,
                                                                      const krev_core::GameVersion& version) {
  ShipModifierFold fold;
  fold.species = species;
  std::vector<std::string> unknown;
  for (const auto& modifier : modifiers) {
    bool additive = false;
    // A name that was already classified reuses its stored kind, so repeated modifiers need no
    // second lookup.
    if (const auto known = fold.additive.find(modifier.name); known != fold.additive.end()) {
      additive = known->second;
    } else if (const auto kind = kind_of(modifier.name, version)) {
      additive = *kind;
      fold.additive.emplace(modifier.name, additive);
    } else {
      // Collects the name and carries on, so one error can report all the unknown names.
      unknown.push_back(modifier.name);
      continue;
    }
    const float value = modifier.value_for_species(species);
    // The neutral start value is inserted only for a new name; later ones continue from the stored
    // value. Two factors of 0.9 give 1 * 0.9 * 0.9 = 0.81, and bonuses of 5 and 3 give 8.
    const auto slot = fold.values.try_emplace(modifier.name, additive ? 0.0F : 1.0F).first;
    slot->second = additive ? slot->second + value : slot->second * value;
  }
  if (unknown.empty()) return fold;
  std::ranges::sort(unknown);
  // std::unique drops only adjacent duplicates, so it depends on the sort above, which also makes
  // the message independent of input order.
  unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
  return std::unexpected(UnknownModifiers{std::move(unknown)});
}

}  // namespace dovuzeruro::game_params
