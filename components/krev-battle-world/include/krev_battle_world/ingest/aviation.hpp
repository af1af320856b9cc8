/*
 * Declares the entry points that carry decoded squadron and ward events into a ComponentWorld, one
 * function per event type, with the caller supplying the world, the event's clock and the ingest
 * context on each call.
 */
#pragma once
// Minimap squadrons and wards.

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world {

namespace events = krev_replays::analyzer::events;

// The event arrives by const reference, so anything the world keeps from it has to be copied, not
// moved out.
void ingest_squadron_added(ComponentWorld& world, const events::AddMinimapSquadron& event, float clock,
                           const IngestContext& context);
void ingest_squadron_updated(ComponentWorld& world, const events::UpdateMinimapSquadron& event, float clock,
                             const IngestContext& context);
void ingest_squadron_removed(ComponentWorld& world, const events::RemoveMinimapSquadron& event, float clock,
                             const IngestContext& context);
// Wards have just this and the removal below; unlike squadrons, there is no update step between
// them.
void ingest_ward_added(ComponentWorld& world, const events::WardAdded& event, float clock,
                       const IngestContext& context);
void ingest_ward_removed(ComponentWorld& world, const events::WardRemoved& event, float clock,
                         const IngestContext& context);

}  // namespace krev_battle_world
