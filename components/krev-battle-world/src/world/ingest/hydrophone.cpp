#include "krev_battle_world/ingest/hydrophone.hpp"

namespace krev_battle_world {

void ingest_hydrophone_detection(ComponentWorld&, const events::DetectionBySurfaceHydrophone&, float,
                                 const IngestContext&) {}
void ingest_surface_hydrophone(ComponentWorld&, events::SurfaceHydrophoneUpdate&&, float, const IngestContext&) {}
void ingest_hydrophone_target_removed(ComponentWorld&, const events::SurfaceHydrophoneRemoveTarget&, float,
                                      const IngestContext&) {}
void ingest_hydrophone_cleared(ComponentWorld&, const events::HydrophoneCleared&, float, const IngestContext&) {}
void ingest_submarine_hydrophone_targets(ComponentWorld&, events::SubmarineHydrophoneTargets&&, float,
                                         const IngestContext&) {}

}  // namespace krev_battle_world
