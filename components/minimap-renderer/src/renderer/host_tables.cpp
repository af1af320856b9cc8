#include "krev_minimap_renderer/renderer/host_tables.hpp"

#include <algorithm>
#include <compare>

#include "krev_battle_world/view.hpp"

namespace krev_minimap_renderer {

DamageHistory damage_history_of(const krev_battle_world::WorldView& world) {
  // A damage report arrives on the damaged ship and names, per entry, the ship that dealt the damage; the log
  // keeps the entries under that named ship, so each list is one dealer's hits.
  DamageHistory history;
  for (const auto& [dealer, entries] : world.world().res<krev_battle_world::DamageOnShipLog>()) {
    auto& events = history[dealer];
    events.reserve(entries.size());
    for (const auto& entry : entries) events.push_back({entry.damage, entry.clock});
    // Arrival order is clock order; a total order keeps a clock that is not a number from breaking the sort.
    std::ranges::stable_sort(
        events, [](const DamageEvent& a, const DamageEvent& b) { return std::strong_order(a.clock, b.clock) < 0; });
  }
  return history;
}

void remember_ships(CachedShipRecords& records, const krev_battle_world::WorldView& world) {
  for (auto [entity, id, state] : world.vehicle_state_query()) {
    if (state.props.max_health > 0) records[id.id].max_health = state.props.max_health;
  }
}

}  // namespace krev_minimap_renderer
