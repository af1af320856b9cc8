#pragma once
// Ribbons, damage statistics, deaths and damage entries.

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world {

namespace events = krev_replays::analyzer::events;

void ingest_ribbon(ComponentWorld& world, const events::Ribbon& event, float clock, const IngestContext& context);
void ingest_damage_stat(ComponentWorld& world, events::DamageStat&& event, float clock, const IngestContext& context);
void ingest_vehicle_death(ComponentWorld& world, const events::VehicleDeath& event, float clock,
                          const IngestContext& context);
void ingest_damages_on_ship(ComponentWorld& world, events::DamagesOnShip&& event, float clock,
                            const IngestContext& context);
void ingest_private_ribbons(ComponentWorld& world, const events::NestedProperty& event, float clock,
                            const IngestContext& context);
inline void ingest_combat_nested_property(ComponentWorld& world, const events::NestedProperty& event, float clock,
                                          const IngestContext& context) {
  ingest_private_ribbons(world, event, clock, context);
}

}  // namespace krev_battle_world
