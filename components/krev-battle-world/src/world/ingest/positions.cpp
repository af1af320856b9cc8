#include "krev_battle_world/ingest/positions.hpp"

namespace krev_battle_world {

void ingest_position(ComponentWorld&, const events::Position&, float, const IngestContext&) {}
void ingest_player_orientation(ComponentWorld&, const events::PlayerOrientation&, float, const IngestContext&) {}
void ingest_minimap_vision(ComponentWorld&, events::MinimapVisionInfo&&, float, const IngestContext&) {}
void ingest_zone_position(ComponentWorld&, const events::EntityPositionUpdate&, float, const IngestContext&) {}

}  // namespace krev_battle_world
