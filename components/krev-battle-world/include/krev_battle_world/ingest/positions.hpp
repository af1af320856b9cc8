/*
 * Declares the steps that turn position, orientation, minimap and zone packets into places in the
 * component world. World positions and minimap placements arrive through separate events, so each
 * has its own step. Two inline functions forward unchanged to the position and orientation steps.
 */
#pragma once
// World positions, minimap placement and vision, and positions of smoke screens and weather zones.

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world {

namespace events = krev_replays::analyzer::events;

void ingest_position(ComponentWorld& world, const events::Position& event, float clock, const IngestContext& context);
inline void ingest_entity_position(ComponentWorld& world, const events::Position& event, float clock,
                                   const IngestContext& context) {
  ingest_position(world, event, clock, context);
}
// Takes a different event type from ingest_position, so the caller chooses the step by the kind of
// packet.
void ingest_player_orientation(ComponentWorld& world, const events::PlayerOrientation& event, float clock,
                               const IngestContext& context);
inline void ingest_player_position(ComponentWorld& world, const events::PlayerOrientation& event, float clock,
                                   const IngestContext& context) {
  ingest_player_orientation(world, event, clock, context);
}
// The one step here that consumes its event; context.perspective_filter narrows which ships it
// updates.
void ingest_minimap_vision(ComponentWorld& world, events::MinimapVisionInfo&& event, float clock,
                           const IngestContext& context);
void ingest_zone_position(ComponentWorld& world, const events::EntityPositionUpdate& event, float clock,
                          const IngestContext& context);

}  // namespace krev_battle_world
