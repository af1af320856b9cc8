#pragma once
// A parsed replay handed to the player tracker.

#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven_viewmodel/player_tracker/model.hpp"
#include "quillhaven_viewmodel/player_tracker/record_battle.hpp"

#include <optional>

namespace quillhaven::task::indexing {

// The battle as the tracker records it; none for a replay without a parsed battle. The caller holds the
// replay's read lock or owns it alone.
std::optional<quillhaven_viewmodel::player_tracker::RecordedBattle> recorded_battle(
    const replay_parser::Replay& replay);

// Records the replay under the tracker's write lock, taken only for the call.
void record_battle(quillhaven_viewmodel::player_tracker::SharedPlayerTracker& tracker,
                   const replay_parser::Replay& replay);

// The same for a caller that holds the tracker's write lock and the replay's read lock.
void record_battle_locked(quillhaven_viewmodel::player_tracker::PlayerTracker& tracker,
                          const replay_parser::Replay& replay);

}  // namespace quillhaven::task::indexing
