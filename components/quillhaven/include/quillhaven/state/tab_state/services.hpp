#pragma once
// Small services of the working state: handing a job to the networking thread, the replay index's live
// source (resolved once), and the translated name of a game identifier.

#include "quillhaven/state/tab_state/tab_state.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dovuzeruro::game_params {
class GameDataLookup;
}

namespace quillhaven::state::tab_state {

// Sends the job to the networking thread; without that thread, or once it has ended, the job is dropped.
void forward_event(TabState& state, std::unique_ptr<NetworkJob> job);

// The live replays' index source, resolved on the runtime (blocking) the first time and cached; nothing
// without a database or runtime, or when resolving fails (logged; the next call tries again).
std::optional<task::SourceId> live_index_source(TabState& state);

// The catalogue text of "IDS_" + the identifier in capitals, or the identifier unchanged.
std::string translate_game_id(const dovuzeruro::game_params::GameDataLookup* game_data, std::string_view id);

}  // namespace quillhaven::state::tab_state
