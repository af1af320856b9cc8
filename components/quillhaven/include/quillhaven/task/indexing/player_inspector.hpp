#pragma once
// Filling the player tracker from the replays already on disk ("player-inspector").

#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace quillhaven::task::indexing {

// Runs the battle of an opened replay with its game data; `build_text` is the game data's build. The caller
// owns the replay alone or holds its lock.
using ParseReplay = std::function<std::expected<replay_parser::ParsedReplay, krev_core::ErrorReport>(
    const replay_parser::Replay& replay, std::string_view build_text)>;

// Replay::parse.
ParseReplay default_parse();

// The body of "player-inspector": reads, parses and records each replay in turn, skipping those that fail
// with a warning, then sends PopulatePlayerInspectorFromReplays once. Should anything escape, an error is
// sent in its place, so the task never stays running.
void player_inspector_thread(std::vector<std::filesystem::path> replays, data::game_data::GameDataRegistry registry,
                             std::shared_ptr<quillhaven_viewmodel::player_tracker::SharedPlayerTracker> tracker,
                             const util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>& sender,
                             const ParseReplay& parse);

// Starts the fill detached; the caller appends the returned task.
state::task::BackgroundTask start_populating_player_inspector(
    std::vector<std::filesystem::path> replays, data::game_data::GameDataRegistry registry,
    std::shared_ptr<quillhaven_viewmodel::player_tracker::SharedPlayerTracker> tracker,
    ParseReplay parse = default_parse());

}  // namespace quillhaven::task::indexing
