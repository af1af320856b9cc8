/*
 * Declares the steps for salvos, torpedo launches, torpedo course changes and shot kills, which
 * share the flight state kept in the world.
 */
#pragma once
// Shells and torpedoes in flight and the projectiles that ended.

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world {

namespace events = krev_replays::analyzer::events;

// Beyond the world and the clock, context.options matters here: it decides whether salvos are also
// logged.
void ingest_artillery_shots(ComponentWorld& world, events::ArtilleryShots&& event, float clock,
                            const IngestContext& context);
void ingest_torpedoes(ComponentWorld& world, events::Torpedoes&& event, float clock, const IngestContext& context);
// Reads its event without consuming it, unlike the other three steps.
void ingest_torpedo_direction(ComponentWorld& world, const events::TorpedoDirection& event, float clock,
                              const IngestContext& context);
void ingest_shot_kills(ComponentWorld& world, events::ShotKills&& event, float clock, const IngestContext& context);

}  // namespace krev_battle_world
