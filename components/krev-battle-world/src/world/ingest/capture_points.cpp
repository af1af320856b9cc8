#include "krev_battle_world/ingest/entities.hpp"

namespace krev_battle_world {

void spawn_battle_logic(ComponentWorld&, const events::EntityCreate&, float, const IngestContext&) {}
void spawn_interactive_zone(ComponentWorld&, const events::EntityCreate&, float, const IngestContext&) {}

}  // namespace krev_battle_world
