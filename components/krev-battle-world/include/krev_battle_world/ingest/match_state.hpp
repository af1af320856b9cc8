/*
 * Declares the steps that carry the course and outcome of the match into the component world.
 * Small events are read through const references, while room states and results are taken as
 * rvalues and may be emptied. The inline functions are second names that forward to the step they
 * call.
 */
#pragma once
// The arena id, battle stage, time left, winner, finish reason, battle end, results and connections.

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

#include <utility>

namespace krev_battle_world {

namespace events = krev_replays::analyzer::events;

// Only reads the arena state. ingest_arena_players takes the same event as an rvalue and may empty
// it, so code that runs both on one event must call this one first.
void ingest_arena_id(ComponentWorld& world, const events::ArenaStateReceived& event, float clock,
                     const IngestContext& context);
inline void set_arena_id(ComponentWorld& world, const events::ArenaStateReceived& event, float clock,
                         const IngestContext& context) {
  ingest_arena_id(world, event, clock, context);
}
void ingest_match_property(ComponentWorld& world, const events::EntityProperty& event, float clock,
                           const IngestContext& context);
void ingest_player_room_states(ComponentWorld& world, events::GameRoomStateChanged&& event, float clock,
                               const IngestContext& context);
inline void ingest_game_room_state(ComponentWorld& world, events::GameRoomStateChanged&& event, float clock,
                                   const IngestContext& context) {
  // The named parameter is an lvalue here, so without std::move the call would not bind to the
  // rvalue parameter and would not compile.
  ingest_player_room_states(world, std::move(event), clock, context);
}
void ingest_battle_end(ComponentWorld& world, const events::BattleEnd& event, float clock,
                       const IngestContext& context);
void ingest_battle_results(ComponentWorld& world, events::BattleResults&& event, float clock,
                           const IngestContext& context);
inline void store_battle_results(ComponentWorld& world, events::BattleResults&& event, float clock,
                                 const IngestContext& context) {
  // Passes ownership on as ingest_game_room_state does; the event must not be used after this
  // line.
  ingest_battle_results(world, std::move(event), clock, context);
}

}  // namespace krev_battle_world
