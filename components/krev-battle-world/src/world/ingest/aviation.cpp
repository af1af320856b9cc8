#include "krev_battle_world/ingest/aviation.hpp"

namespace krev_battle_world {

void ingest_squadron_added(ComponentWorld&, const events::AddMinimapSquadron&, float, const IngestContext&) {}
void ingest_squadron_updated(ComponentWorld&, const events::UpdateMinimapSquadron&, float, const IngestContext&) {}
void ingest_squadron_removed(ComponentWorld&, const events::RemoveMinimapSquadron&, float, const IngestContext&) {}
void ingest_ward_added(ComponentWorld&, const events::WardAdded&, float, const IngestContext&) {}
void ingest_ward_removed(ComponentWorld&, const events::WardRemoved&, float, const IngestContext&) {}

}  // namespace krev_battle_world
