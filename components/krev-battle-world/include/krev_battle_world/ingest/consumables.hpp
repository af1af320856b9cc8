/*
 * Declares the step that applies a consumable use to the component world; it takes the event as an
 * rvalue, so callers must not read it afterwards.
 */
#pragma once
// Consumable uses and slot charges.

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world {

namespace events = krev_replays::analyzer::events;

void ingest_consumable_used(ComponentWorld& world, events::ConsumableUsed&& event, float clock,
                            const IngestContext& context);

}  // namespace krev_battle_world
