#include "krev_battle_world/ingest/vehicles.hpp"

namespace krev_battle_world {

void ingest_vehicle_property(ComponentWorld&, const events::EntityProperty&, float, const IngestContext&) {}
void ingest_player_create(ComponentWorld&, EntityId, const PropertyMap&, float, const IngestContext&) {}
void ingest_sync_gun(ComponentWorld&, const events::SyncGun&, float, const IngestContext&) {}
void ingest_set_ammo(ComponentWorld&, const events::SetAmmoForWeapon&, float, const IngestContext&) {}

}  // namespace krev_battle_world
