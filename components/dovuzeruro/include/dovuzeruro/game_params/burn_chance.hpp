#pragma once
// A shell's chance to start a fire: its base burn probability combined with the firing ship's
// modifiers, with the keys that took part.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace dovuzeruro::game_params {

struct BurnChance {
  float value = 0;
  // The six keys in the order of the formula, each with whether it adds (true) or multiplies.
  std::array<std::pair<std::string_view, bool>, 6> applied{};
};

// ((base * m * l) + h) * g + f + e in 32-bit floats, factors read from `modifiers` by key.
BurnChance burn_chance_params(std::uint32_t tier, float base, const std::unordered_map<std::string, float>& modifiers,
                              bool small_caliber);

}  // namespace dovuzeruro::game_params
