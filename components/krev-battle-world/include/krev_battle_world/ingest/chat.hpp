#pragma once
// The battle's game chat.

#include <string>
#include <string_view>
#include <utility>

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world {

namespace events = krev_replays::analyzer::events;

// Appends the line to GameChat with its sender resolved among the battle's players (by player id from
// version 0.11.4 on, by avatar id before), or under "Unknown"; a line without a sender id is dropped.
void ingest_chat(ComponentWorld& world, events::ChatMessage&& event, float clock, const IngestContext& context);
inline void ingest_chat_message(ComponentWorld& world, events::ChatMessage&& event, float clock,
                                const IngestContext& context) {
  ingest_chat(world, std::move(event), clock, context);
}

// The text, or its translation when it is a game text key ("IDS_" and more) that the catalogue has.
std::string localize_ids_text(const dovuzeruro::game_params::GameMetadataProvider& provider, std::string_view text);
inline std::string translate_ids_text(const dovuzeruro::game_params::GameMetadataProvider& provider,
                                      std::string_view text) {
  return localize_ids_text(provider, text);
}

}  // namespace krev_battle_world
