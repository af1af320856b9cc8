#include "krev_minimap_renderer/renderer/host_tables.hpp"

#include <algorithm>
#include <compare>
#include <tuple>

#include "krev_battle_world/view.hpp"

namespace krev_minimap_renderer {

DamageHistory damage_history_of(const krev_battle_world::WorldView& world) {
  struct Hit {
    float clock;
    EntityId victim;
    std::size_t index;  // arrival order within the victim's list
    float amount;
  };
  // The log is kept per damaged ship; the entity a damage report was called on dealt it.
  std::unordered_map<EntityId, std::vector<Hit>> by_dealer;
  for (const auto& [victim, entries] : world.world().res<krev_battle_world::DamageOnShipLog>()) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      by_dealer[entries[i].entity_id].push_back({entries[i].clock, victim, i, entries[i].damage});
    }
  }
  DamageHistory history;
  for (auto& [dealer, hits] : by_dealer) {
    std::ranges::sort(hits, [](const Hit& a, const Hit& b) {
      if (const auto c = std::strong_order(a.clock, b.clock); c != 0) return c < 0;
      return std::tie(a.victim, a.index) < std::tie(b.victim, b.index);
    });
    auto& events = history[dealer];
    events.reserve(hits.size());
    for (const Hit& hit : hits) events.push_back({hit.amount, hit.clock});
  }
  return history;
}

void remember_ships(CachedShipRecords& records, const krev_battle_world::WorldView& world) {
  for (auto [entity, id, state] : world.vehicle_state_query()) {
    if (state.props.max_health > 0) records[id.id].max_health = state.props.max_health;
  }
}

}  // namespace krev_minimap_renderer
