#pragma once
// The battle's game chat.

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

#include <utility>

namespace krev_battle_world {

namespace events = krev_replays::analyzer::events;

void ingest_chat(ComponentWorld& world, events::ChatMessage&& event, float clock, const IngestContext& context);
inline void ingest_chat_message(ComponentWorld& world, events::ChatMessage&& event, float clock,
                                const IngestContext& context) {
  ingest_chat(world, std::move(event), clock, context);
}

}  // namespace krev_battle_world
