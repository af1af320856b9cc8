#pragma once
// Battle clocks (f32 seconds of game time) as durations.

#include <cmath>
#include <cstdint>
#include <limits>

#include "krev_core/saturating_cast.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world {

// Whole seconds and nanoseconds (rounded) of a clock. Clocks come from the replay: NaN and negative ones give 0,
// infinite or too large ones the largest duration.
inline krev_replays::analyzer::GameDuration game_duration_of(float clock) {
  using krev_replays::analyzer::GameDuration;
  const double seconds = clock;
  if (!(seconds > 0)) return GameDuration{};
  const auto whole = krev_core::saturating_cast<std::uint64_t>(seconds);
  if (whole == std::numeric_limits<std::uint64_t>::max()) return GameDuration{whole, 999'999'999};
  // Only clocks below 2^24 have a fraction, so rounding it up into the next second cannot overflow.
  const auto nanos = static_cast<std::uint32_t>(std::lround((seconds - std::floor(seconds)) * 1e9));
  if (nanos >= 1'000'000'000U) return GameDuration{whole + 1, 0};
  return GameDuration{whole, nanos};
}

}  // namespace krev_battle_world
