#include "krev_battle_world/ingest/entities.hpp"

namespace krev_battle_world {

void ingest_entity_create(ComponentWorld&, events::EntityCreate&&, float, const IngestContext&) {}
void ingest_arena_players(ComponentWorld&, events::ArenaStateReceived&&, float, const IngestContext&) {}
void ingest_new_players(ComponentWorld&, events::NewPlayerSpawnedInBattle&&, float, const IngestContext&) {}

}  // namespace krev_battle_world
