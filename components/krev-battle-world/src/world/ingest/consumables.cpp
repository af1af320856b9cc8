#include "krev_battle_world/ingest/consumables.hpp"

namespace krev_battle_world {

void ingest_consumable_used(ComponentWorld&, events::ConsumableUsed&&, float, const IngestContext&) {}

}  // namespace krev_battle_world
