#include "krev_battle_world/ingest/chat.hpp"

namespace krev_battle_world {

void ingest_chat(ComponentWorld&, events::ChatMessage&&, float, const IngestContext&) {}

}  // namespace krev_battle_world
