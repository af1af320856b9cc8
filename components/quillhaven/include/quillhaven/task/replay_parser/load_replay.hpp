#pragma once
// The "load-replay" thread: opens a replay for the inspector, or takes one already open, parses it with the game
// data of its build, builds its display report and sends one ReplayLoaded or error report to its task.

#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <variant>

namespace quillhaven::task::replay_parser {

// A replay file to open, or a replay already open to parse again (a reload, or a perspective added).
using ReplayLoadInput = std::variant<std::filesystem::path, SharedReplay>;

// How long the thread keeps reading a file the game may still be writing.
struct ReplayReadRetry {
  int attempts = 8;
  std::chrono::milliseconds pause{750};
};

// The reads a load from `source` makes: the replays folder's watcher (AutoLoad, SessionStatsOnly) may see a
// file the game is still writing and waits for it; a file a person chose is read once.
ReplayReadRetry read_retry_for(state::task::ReplayLoadSource source);

// Starts "load-replay" and returns its task of kind LoadingReplay; without `retry`, the source's.
state::task::BackgroundTask spawn_load_replay_thread(data::game_data::LoadedGameData snapshot, ReplayLoadInput input,
                                                     state::task::ReplayLoadSource source,
                                                     std::optional<ReplayReadRetry> retry = std::nullopt);

// Parses an open replay again with the snapshot's game data, on "load-replay"; with `start_clean`, the thread
// first drops the previous parse under the write lock.
state::task::BackgroundTask load_replay_in_background(const data::game_data::LoadedGameData& snapshot,
                                                      SharedReplay replay, state::task::ReplayLoadSource source,
                                                      bool start_clean = false);

}  // namespace quillhaven::task::replay_parser
