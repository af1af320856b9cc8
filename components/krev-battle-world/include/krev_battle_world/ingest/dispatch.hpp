#pragma once
// The one entry through which a decoded battle event changes the battle world.

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world {

// Runs the steps of the event's kind in their fixed order (the presence pre-step first where the kind names
// an entity); kinds without steps leave the world unchanged. `clock` is the packet's own clock.
void ingest_event(krev_replays::analyzer::DecodedPayload&& event, ComponentWorld& world, const IngestContext& context,
                  float clock);

}  // namespace krev_battle_world
