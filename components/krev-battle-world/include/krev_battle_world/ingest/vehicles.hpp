/*
 * Declares the steps that update ships from single property changes, a whole property map, gun
 * synchronisation and ammunition selection. All of them borrow their input by const reference, so
 * the caller keeps it intact. The inline functions forward unchanged to the step they call.
 */
#pragma once
// Ship properties, burning flags, gun angles, aim and selected ammunition.

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world {

namespace events = krev_replays::analyzer::events;
using krev_replays::PropertyMap;

// ingest_match_property and ingest_zone_team_property take the same event type, also by const
// reference, so one property event can pass through all three without being used up.
void ingest_vehicle_property(ComponentWorld& world, const events::EntityProperty& event, float clock,
                             const IngestContext& context);
// Takes the entity id and the property map separately instead of an event, so a caller can pass
// properties from any source that has them in this form.
void ingest_player_create(ComponentWorld& world, EntityId entity_id, const PropertyMap& properties, float clock,
                          const IngestContext& context);
inline void ingest_player_vehicle(ComponentWorld& world, EntityId entity_id, const PropertyMap& properties, float clock,
                                  const IngestContext& context) {
  ingest_player_create(world, entity_id, properties, clock, context);
}
void ingest_sync_gun(ComponentWorld& world, const events::SyncGun& event, float clock, const IngestContext& context);
inline void ingest_gun_sync(ComponentWorld& world, const events::SyncGun& event, float clock,
                            const IngestContext& context) {
  ingest_sync_gun(world, event, clock, context);
}
// Leaves the event untouched; ingest_ammo_for_weapon below runs this same step.
void ingest_set_ammo(ComponentWorld& world, const events::SetAmmoForWeapon& event, float clock,
                     const IngestContext& context);
inline void ingest_ammo_for_weapon(ComponentWorld& world, const events::SetAmmoForWeapon& event, float clock,
                                   const IngestContext& context) {
  ingest_set_ammo(world, event, clock, context);
}

}  // namespace krev_battle_world
