#include "krev_battle_world/ingest/match_state.hpp"

namespace krev_battle_world {

void ingest_arena_id(ComponentWorld&, const events::ArenaStateReceived&, float, const IngestContext&) {}
void ingest_match_property(ComponentWorld&, const events::EntityProperty&, float, const IngestContext&) {}
void ingest_player_room_states(ComponentWorld&, events::GameRoomStateChanged&&, float, const IngestContext&) {}
void ingest_battle_end(ComponentWorld&, const events::BattleEnd&, float, const IngestContext&) {}
void ingest_battle_results(ComponentWorld&, events::BattleResults&&, float, const IngestContext&) {}

}  // namespace krev_battle_world
