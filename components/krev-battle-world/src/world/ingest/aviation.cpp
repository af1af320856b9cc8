#include "krev_battle_world/ingest/aviation.hpp"

#include <cstdint>

namespace krev_battle_world {

namespace {

// The entity recorded for a game id, spawned with only its marker when the id is new. It may no longer be
// alive; inserting on it then does nothing.
template <class Marker, class Index>
Entity entity_for(ComponentWorld& world, std::uint64_t id) {
  const auto& index = world.res<Index>();
  if (const auto it = index.find(id); it != index.end()) return it->second;
  const Entity entity = world.spawn(Marker{});
  world.res_mut<Index>().emplace(id, entity);
  return entity;
}

// Forgets the id and despawns its entity; an entity that is already gone only gets the world's warning.
template <class Index>
void forget(ComponentWorld& world, std::uint64_t id) {
  const auto& index = world.res<Index>();
  const auto it = index.find(id);
  if (it == index.end()) return;
  const Entity entity = it->second;
  world.res_mut<Index>().erase(id);
  world.despawn(entity);
}

}  // namespace

void ingest_squadron_added(ComponentWorld& world, const events::AddMinimapSquadron& event, float clock,
                           const IngestContext&) {
  const Entity entity = entity_for<Plane, SquadronIndex>(world, event.squadron_id);
  world.insert(entity,
               PlaneState{event.squadron_id, event.team, event.params_id, event.x, event.y, event.entity_id, clock});
}

void ingest_squadron_updated(ComponentWorld& world, const events::UpdateMinimapSquadron& event, float clock,
                             const IngestContext&) {
  const auto& index = world.res<SquadronIndex>();
  const auto it = index.find(event.squadron_id);
  if (it == index.end()) return;
  if (PlaneState* state = world.get_mut<PlaneState>(it->second)) {
    state->x = event.x;
    state->y = event.y;
    state->clock = clock;
  }
}

void ingest_squadron_removed(ComponentWorld& world, const events::RemoveMinimapSquadron& event, float,
                             const IngestContext& context) {
  if (context.perspective_filter) {
    const auto& index = world.res<SquadronIndex>();
    if (const auto it = index.find(event.squadron_id); it != index.end()) {
      const PlaneState* state = world.get<PlaneState>(it->second);
      if (state != nullptr && state->team_id != *context.perspective_filter) return;
    }
  }
  forget<SquadronIndex>(world, event.squadron_id);
}

void ingest_ward_added(ComponentWorld& world, const events::WardAdded& event, float, const IngestContext&) {
  const Entity entity = entity_for<Ward, WardIndex>(world, event.ward_id);
  world.insert(entity, WardState{event.ward_id, event.position, event.radius, event.owner});
}

void ingest_ward_removed(ComponentWorld& world, const events::WardRemoved& event, float, const IngestContext&) {
  forget<WardIndex>(world, event.ward_id);
}

}  // namespace krev_battle_world
