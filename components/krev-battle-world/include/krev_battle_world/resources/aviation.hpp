#pragma once
// Minimap squadrons and wards by their game ids.

#include <cstdint>
#include <unordered_map>

#include "krev_battle_world/types.hpp"

namespace krev_battle_world {

struct SquadronIndex : std::unordered_map<std::uint64_t, Entity> {
  using unordered_map::unordered_map;
};
struct WardIndex : std::unordered_map<std::uint64_t, Entity> {
  using unordered_map::unordered_map;
};

}  // namespace krev_battle_world
