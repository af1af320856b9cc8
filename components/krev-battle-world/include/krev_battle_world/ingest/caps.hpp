#pragma once
// Lists that an index from the replay grows stop at a cap; a broken or hostile replay can send thousands of
// updates past it, so each world warns once per list and drops the rest silently.

#include <cstdint>

#include "krev_battle_world/resources.hpp"

namespace krev_battle_world {

enum class CappedList : std::uint8_t { CapturePoints, TeamScores, WeatherZones, SmokePoints, RibbonSlots, Guns };

// True the first time `world` drops an update of `list` past its cap; the caller then logs the one warning.
bool first_cap_overflow(const ComponentWorld& world, CappedList list);

}  // namespace krev_battle_world
