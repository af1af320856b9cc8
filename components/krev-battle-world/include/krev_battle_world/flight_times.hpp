#pragma once
// How long each shooter's shells flew: summed over a pass through a replay, then one mean per salvo.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "krev_battle_world/view.hpp"

namespace krev_battle_world {

// A salvo of one shooter, named by the clock at which it was fired. Shot clocks are compared by their
// bit pattern, so that each one is its own key.
struct FlightTimeKey {
  std::uint32_t shooter_id = 0;
  float shot_clock = 0;
  friend bool operator==(const FlightTimeKey& a, const FlightTimeKey& b);
};
struct FlightTimeKeyHash {
  std::size_t operator()(const FlightTimeKey& key) const noexcept;
};

struct FlightTimeSum {
  float sum = 0;  // seconds
  std::uint32_t count = 0;
};

struct FlightTimeAccumulator : std::unordered_map<FlightTimeKey, FlightTimeSum, FlightTimeKeyHash> {
  using unordered_map::unordered_map;
};
using SalvoFlightAccumulator = FlightTimeAccumulator;

// The mean flight time of one salvo.
struct SalvoFlightTime {
  float shot_clock = 0;
  float flight_time = 0;  // seconds
  friend bool operator==(const SalvoFlightTime&, const SalvoFlightTime&) = default;
};

// Per shooter, its salvos sorted by shot clock.
struct FlightTimes : std::unordered_map<std::uint32_t, std::vector<SalvoFlightTime>> {
  using unordered_map::unordered_map;
};
using SalvoFlightTimes = FlightTimes;

// Adds the shot kills of the packet just applied (each matched to its salvo) to the accumulator. Call it
// once after every packet: each kill is seen by exactly one call.
void accumulate_flight_times(FlightTimeAccumulator& accumulator, const WorldView& view);

// Per shooter, (shot clock, mean flight time), ascending in the total order of the shot clocks.
FlightTimes summarize_flight_times(FlightTimeAccumulator&& accumulator);

}  // namespace krev_battle_world
