/*
 * Declares the steps that bring hydrophone detections, contact updates, single-target removals and
 * clearings into the component world. Results go into the world that is passed in, since every
 * step returns void. Two inline functions offer a second name for a step and forward their
 * arguments unchanged.
 */
#pragma once
// Hydrophone detections and contacts.

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world {

namespace events = krev_replays::analyzer::events;

void ingest_hydrophone_detection(ComponentWorld& world, const events::DetectionBySurfaceHydrophone& event, float clock,
                                 const IngestContext& context);
// Binds only to an rvalue, so the caller gives the update up and must not rely on its contents
// after the call.
void ingest_surface_hydrophone(ComponentWorld& world, events::SurfaceHydrophoneUpdate&& event, float clock,
                               const IngestContext& context);
void ingest_hydrophone_target_removed(ComponentWorld& world, const events::SurfaceHydrophoneRemoveTarget& event,
                                      float clock, const IngestContext& context);
// Same effect as ingest_hydrophone_target_removed; calling both for one event would run the
// removal twice.
inline void remove_surface_hydrophone_target(ComponentWorld& world, const events::SurfaceHydrophoneRemoveTarget& event,
                                             float clock, const IngestContext& context) {
  ingest_hydrophone_target_removed(world, event, clock, context);
}
void ingest_hydrophone_cleared(ComponentWorld& world, const events::HydrophoneCleared& event, float clock,
                               const IngestContext& context);
inline void clear_hydrophone(ComponentWorld& world, const events::HydrophoneCleared& event, float clock,
                             const IngestContext& context) {
  ingest_hydrophone_cleared(world, event, clock, context);
}
// Consumes its event like the surface update, whereas the detection, removal and clearing steps
// only read theirs.
void ingest_submarine_hydrophone_targets(ComponentWorld& world, events::SubmarineHydrophoneTargets&& event, float clock,
                                         const IngestContext& context);

}  // namespace krev_battle_world
