/*
 * Computes a burn chance by passing a base value through six named modifiers in a fixed order, and
 * returns those names with the result.
 */
#include "dovuzeruro/game_params/burn_chance.hpp"

namespace dovuzeruro::game_params {

BurnChance burn_chance_params(std::uint32_t tier, float base, const std::unordered_map<std::string, float>& modifiers,
                              bool small_caliber) {
  BurnChance out;
  // The flag marks a modifier that is added rather than multiplied, and must agree with the
  // arithmetic below.
  out.applied = {{{tier < 8 ? "burnChanceFactorLowLevel" : "burnChanceFactorHighLevel", false},
                  {"burnChanceGMGSMultiplier", false},
                  {"artilleryBurnChanceBonus", true},
                  {"burnChanceMultiplier", false},
                  {"burnChanceBonus", true},
                  {small_caliber ? "burnChanceFactorSmall" : "burnChanceFactorBig", true}}};
  std::array<float, 6> f{};
  for (std::size_t i = 0; i < 6; ++i) {
    auto it = modifiers.find(std::string(out.applied[i].first));
    // A missing modifier gets the value that changes nothing: 0 when added, 1 when multiplied.
    f[i] = it != modifiers.end() ? it->second : (out.applied[i].second ? 0.0F : 1.0F);
  }
  float v = base * f[0];
  v = v * f[1];
  v = v + f[2];
  v = v * f[3];
  v = v + f[4];
  v = v + f[5];
  out.value = v;
  return out;
}

}  // namespace dovuzeruro::game_params
