#include "krev_battle_world/ingest/combat.hpp"

namespace krev_battle_world {

void ingest_ribbon(ComponentWorld&, const events::Ribbon&, float, const IngestContext&) {}
void ingest_damage_stat(ComponentWorld&, events::DamageStat&&, float, const IngestContext&) {}
void ingest_vehicle_death(ComponentWorld&, const events::VehicleDeath&, float, const IngestContext&) {}
void ingest_damages_on_ship(ComponentWorld&, events::DamagesOnShip&&, float, const IngestContext&) {}
void ingest_private_ribbons(ComponentWorld&, const events::NestedProperty&, float, const IngestContext&) {}

}  // namespace krev_battle_world
