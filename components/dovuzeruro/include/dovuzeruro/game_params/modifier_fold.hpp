#pragma once
// A ship's modifier list reduced, for one ship class, to one value per modifier name: bonuses add up and
// factors multiply.

#include "dovuzeruro/game_params/types.hpp"
#include "krev_core/game_version.hpp"

#include <expected>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace dovuzeruro::game_params {

struct ShipModifierFold {
  std::unordered_map<std::string, float> values;
  std::unordered_map<std::string, bool> additive;  // true for a bonus, false for a factor
  Species species = Species::Battleship;
};

// The names that neither the built-in kinds nor a modifier definition know, sorted byte-wise, each once.
struct UnknownModifiers {
  std::vector<std::string> names;
  std::string to_string() const;
};

// Folds `modifiers` in list order for `species` (a class other than the six ship classes takes 1.0 from
// every modifier). Any unknown name fails the whole fold, listing every unknown name of the input.
[[nodiscard]] std::expected<ShipModifierFold, UnknownModifiers> fold_ship_modifiers(
    std::span<const CrewSkillModifier> modifiers, Species species, const krev_core::GameVersion& version);

}  // namespace dovuzeruro::game_params
