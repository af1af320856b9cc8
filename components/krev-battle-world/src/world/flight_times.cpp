/*
 * Averages shell flight times per salvo, keyed by shooter and shot clock. accumulate_flight_times
 * adds the kills of the current packet, so it must run once per packet, and summarize_flight_times
 * then gives the means by shooter.
 */
#include "krev_battle_world/flight_times.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <functional>

namespace krev_battle_world {

// Compares the clock by its bits, in step with the hash, so even a NaN key equals itself.
bool operator==(const FlightTimeKey& a, const FlightTimeKey& b) {
  return a.shooter_id == b.shooter_id &&
         std::bit_cast<std::uint32_t>(a.shot_clock) == std::bit_cast<std::uint32_t>(b.shot_clock);
}

std::size_t FlightTimeKeyHash::operator()(const FlightTimeKey& key) const noexcept {
  return std::hash<std::uint64_t>{}((std::uint64_t{key.shooter_id} << 32) |
                                    std::bit_cast<std::uint32_t>(key.shot_clock));
}

void accumulate_flight_times(FlightTimeAccumulator& accumulator, const WorldView& view) {
  for (const ShotKillRecord& record : view.world().res<PacketShotKills>()) {
    if (!record.salvo) continue;
    const float flight = record.clock - record.salvo->spawn_clock;
    // Zero or negative times are no flight; a non-finite one (from a corrupt clock) would poison the mean.
    if (!(flight > 0) || !std::isfinite(flight)) continue;
    // A new key starts at zero and is counted at once, so the later division never meets a count
    // of 0. Flights of 4 s and 6 s give a mean of 5 s.
    FlightTimeSum& entry = accumulator[FlightTimeKey{record.kill.owner_id, record.salvo->spawn_clock}];
    entry.sum += flight;
    ++entry.count;
  }
}

FlightTimes summarize_flight_times(FlightTimeAccumulator&& accumulator) {
  FlightTimes out;
  for (const auto& [key, entry] : accumulator) {
    out[key.shooter_id].push_back(SalvoFlightTime{key.shot_clock, entry.sum / static_cast<float>(entry.count)});
  }
  accumulator.clear();
  for (auto& [shooter, salvos] : out) {
    // strong_order also ranks NaN clocks, which a plain `<` could not do consistently.
    std::ranges::stable_sort(salvos, [](const SalvoFlightTime& a, const SalvoFlightTime& b) {
      return std::strong_order(a.shot_clock, b.shot_clock) == std::strong_ordering::less;
    });
  }
  return out;
}

}  // namespace krev_battle_world
