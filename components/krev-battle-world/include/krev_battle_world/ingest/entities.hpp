#pragma once
// Entities, ships and their captains, players and divisions, smoke screens, buildings, capture points and interactive
// zones.

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

#include <utility>

namespace krev_battle_world {

namespace events = krev_replays::analyzer::events;

void ingest_entity_create(ComponentWorld& world, events::EntityCreate&& event, float clock,
                          const IngestContext& context);
void ingest_arena_players(ComponentWorld& world, events::ArenaStateReceived&& event, float clock,
                          const IngestContext& context);
inline void ingest_arena_state(ComponentWorld& world, events::ArenaStateReceived&& event, float clock,
                               const IngestContext& context) {
  ingest_arena_players(world, std::move(event), clock, context);
}
void ingest_new_players(ComponentWorld& world, events::NewPlayerSpawnedInBattle&& event, float clock,
                        const IngestContext& context);

}  // namespace krev_battle_world
