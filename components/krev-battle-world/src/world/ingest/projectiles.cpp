#include "krev_battle_world/ingest/projectiles.hpp"

namespace krev_battle_world {

void ingest_artillery_shots(ComponentWorld&, events::ArtilleryShots&&, float, const IngestContext&) {}
void ingest_torpedoes(ComponentWorld&, events::Torpedoes&&, float, const IngestContext&) {}
void ingest_torpedo_direction(ComponentWorld&, const events::TorpedoDirection&, float, const IngestContext&) {}
void ingest_shot_kills(ComponentWorld&, events::ShotKills&&, float, const IngestContext&) {}

}  // namespace krev_battle_world
