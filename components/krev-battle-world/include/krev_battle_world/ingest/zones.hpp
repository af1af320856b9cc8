#pragma once
// Capture progress, team scores, missions, weather and buff zones from the battle logic and zone updates.

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world {

namespace events = krev_replays::analyzer::events;

void ingest_zone_team_property(ComponentWorld& world, const events::EntityProperty& event, float clock,
                               const IngestContext& context);
inline void ingest_zone_property(ComponentWorld& world, const events::EntityProperty& event, float clock,
                                 const IngestContext& context) {
  ingest_zone_team_property(world, event, clock, context);
}
void ingest_nested_zone_update(ComponentWorld& world, const events::NestedProperty& event, float clock,
                               const IngestContext& context);
inline void ingest_zone_nested_property(ComponentWorld& world, const events::NestedProperty& event, float clock,
                                        const IngestContext& context) {
  ingest_nested_zone_update(world, event, clock, context);
}

}  // namespace krev_battle_world
