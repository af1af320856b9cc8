#pragma once
// Burning flags of the ships.

#include <cstdint>
#include <vector>

#include "krev_battle_world/types.hpp"

namespace krev_battle_world {

// True once a ship received a "burningFlags" property: the replay reports burning state.
struct BurningFlagsSeen {
  bool value = false;
  friend bool operator==(const BurningFlagsSeen&, const BurningFlagsSeen&) = default;
};
using BurningFlagsObserved = BurningFlagsSeen;

// Both flag words hold only the low four bits (kFireSectionBits).
struct BurningFlagChange {
  EntityId entity_id{};
  float clock = 0;
  std::uint16_t old_flags = 0;
  std::uint16_t new_flags = 0;
  friend bool operator==(const BurningFlagChange&, const BurningFlagChange&) = default;
};
using BurnChange = BurningFlagChange;
struct BurningFlagChanges : std::vector<BurningFlagChange> {
  using vector::vector;
};

}  // namespace krev_battle_world
