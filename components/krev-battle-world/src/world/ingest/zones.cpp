#include "krev_battle_world/ingest/zones.hpp"

namespace krev_battle_world {

void ingest_zone_team_property(ComponentWorld&, const events::EntityProperty&, float, const IngestContext&) {}
void ingest_nested_zone_update(ComponentWorld&, const events::NestedProperty&, float, const IngestContext&) {}

}  // namespace krev_battle_world
