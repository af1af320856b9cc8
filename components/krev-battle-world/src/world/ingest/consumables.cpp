/*
 * Records each consumable use on the entity that made it and charges the use to one of its slots.
 * The slots are tried in order, and the first of a matching kind with a charge left takes the use.
 * When none qualifies, the use stays recorded and no slot changes.
 */
#include "krev_battle_world/ingest/consumables.hpp"

#include <cstdint>
#include <limits>
#include <utility>

#include "krev_battle_world/ingest/index.hpp"

namespace krev_battle_world {

namespace {

using dovuzeruro::rpc::ConsumableType;

// Kinds the constants name match by value; every kind they do not name (held as text) counts as one kind,
// whatever its text.
bool consumes_slot_of(const ConsumableType& used, const ConsumableType& slot) {
  if (used.is_other()) return slot.is_other();
  return slot == used;
}

bool has_charge_left(const ConsumableSlot& slot) { return !slot.max_charges || slot.used < *slot.max_charges; }

}  // namespace

void ingest_consumable_used(ComponentWorld& world, events::ConsumableUsed&& event, float clock, const IngestContext&) {
  const Entity entity = entity_for_game_id(world, event.entity_id);
  if (!world.is_alive(entity)) return;
  ConsumableUse use{std::move(event.consumable), event.detail, clock, event.duration};
  Consumables* consumables = world.get_mut<Consumables>(entity);
  // A first use on an entity without the component creates it with an empty slot list, so there is
  // nothing to charge.
  if (consumables == nullptr) {
    world.insert(entity, Consumables{{std::move(use)}, {}});
    return;
  }
  const ConsumableUse& recorded = consumables->uses.emplace_back(std::move(use));
  for (ConsumableSlot& slot : consumables->slots) {
    if (!consumes_slot_of(recorded.kind, slot.kind) || !has_charge_left(slot)) continue;
    // The counter stops at its maximum; wrapping to 0 would make a used-up slot look full.
    if (slot.used != std::numeric_limits<std::uint32_t>::max()) ++slot.used;
    slot.active_until = recorded.clock + recorded.duration;
    return;
  }
}

}  // namespace krev_battle_world
