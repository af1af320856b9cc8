#pragma once
// The entity index (game entity id to world entity), entity presence and the entity leave.

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"

namespace krev_battle_world {

// The world entity of a game id, spawned with only GameId and indexed when missing. The stored entity is
// returned unchecked: inserting on it is a no-op when it no longer exists.
Entity entity_for_game_id(ComponentWorld& world, EntityId id);

// Records a sighting: when more than 10 s passed since the last one, an open interval is closed at the
// last sighting; last_seen never moves back. Spawns nothing.
void mark_entity_seen(ComponentWorld& world, EntityId id, float clock);
inline void note_entity_seen(ComponentWorld& world, EntityId id, float clock) { mark_entity_seen(world, id, clock); }

// A sighting that opens a presence interval unless one is open.
void mark_entity_entered(ComponentWorld& world, EntityId id, float clock);
inline void begin_entity_presence(ComponentWorld& world, EntityId id, float clock) {
  mark_entity_entered(world, id, clock);
}

// Closes the open presence interval at `clock`, if any.
void mark_entity_left(ComponentWorld& world, EntityId id, float clock);

// A smoke screen or buff zone that leaves is despawned and gives its id up; any other entity closes its
// presence and loses its world position, keeping everything else.
void ingest_entity_leave(ComponentWorld& world, EntityId id, float clock);
inline void despawn_game_entity(ComponentWorld& world, EntityId id, float clock) {
  ingest_entity_leave(world, id, clock);
}

}  // namespace krev_battle_world
