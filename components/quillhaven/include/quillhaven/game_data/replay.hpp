#pragma once
// Replays bound to the game data of the build that recorded them, and the "load-replay" thread that reads,
// resolves and parses one in the background.

#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/error_report.hpp"
#include "krev_replays/replay_file.hpp"
#include "quillhaven/game_data/loaded_game_data.hpp"
#include "quillhaven/game_data/registry.hpp"
#include "quillhaven/task/background_task.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <variant>

namespace quillhaven::task {

// What the replay inspector derives from a parse; the inspector defines it.
struct ReplayDetails;

// A replay opened with its game data, shared behind its own reader-writer lock.
struct LoadedReplay {
  LoadedReplay(krev_replays::ReplayFile replay_file, std::optional<std::filesystem::path> file_path)
      : file(std::move(replay_file)), path(std::move(file_path)) {}

  // Empties both results of the previous parse, so that a reload starts clean.
  void clear_parse_results() {
    battle_report.reset();
    details.reset();
  }

  mutable std::shared_mutex lock;
  krev_replays::ReplayFile file;
  std::optional<std::filesystem::path> path;
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> game_metadata;
  std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;
  // The results of the last parse.
  std::shared_ptr<const krev_battle_world::report::BattleReport> battle_report;
  std::shared_ptr<const ReplayDetails> details;
  std::uint8_t parse_status = 255;  // 255 before any parse
};

}  // namespace quillhaven::task

namespace quillhaven::game_data {

using SharedReplay = std::shared_ptr<task::LoadedReplay>;

// The error of a replay whose build has no game data: ReplayBuildUnavailable with the attachment "try
// installing the matching game client version", or for build 0 a message naming the version.
krev_core::ErrorReport replay_build_unavailable_error(const krev_core::GameVersion& version,
                                                      std::optional<std::filesystem::path> path);

// Binds a parsed replay file to its build's game data; never reads the file.
[[nodiscard]] std::expected<std::pair<SharedReplay, SharedBuildData>, krev_core::ErrorReport> resolve_for_replay(
    const task::GameDataRegistry& registry, krev_replays::ReplayFile file, std::filesystem::path path);

// Reads and parses a replay file on the calling thread, then binds it to its game data.
[[nodiscard]] std::expected<std::pair<SharedReplay, SharedBuildData>, krev_core::ErrorReport> open_replay(
    const task::GameDataRegistry& registry, const std::filesystem::path& path);

// The same, retrying a read that fails (the game may still be writing the file): at most `attempts` reads,
// `pause` apart.
[[nodiscard]] std::expected<std::pair<SharedReplay, SharedBuildData>, krev_core::ErrorReport> open_replay_retrying(
    const task::GameDataRegistry& registry, const std::filesystem::path& path, int attempts = 8,
    std::chrono::milliseconds pause = std::chrono::milliseconds(750));

// Runs the battle over the replay's packets with its game data and builds the battle report. Fails when the
// replay's own build differs from `build_text` or the replay holds no game data.
[[nodiscard]] std::expected<std::shared_ptr<const krev_battle_world::report::BattleReport>, krev_core::ErrorReport>
parse_replay(const task::LoadedReplay& replay, std::string_view build_text);

// A replay file to open, or a replay already open to parse again.
using ReplayLoadInput = std::variant<std::filesystem::path, SharedReplay>;

// Starts "load-replay": it gets the replay, resolves its build's game data, parses it and sends one
// ReplayLoaded or error report to the returned task.
task::BackgroundTask spawn_load_replay_thread(tab_state::LoadedGameData snapshot, ReplayLoadInput input,
                                              task::ReplayLoadSource source);

// Parses an open replay again with the current game data, on "load-replay".
task::BackgroundTask load_replay_in_background(const tab_state::LoadedGameData& snapshot, SharedReplay replay,
                                               task::ReplayLoadSource source);

}  // namespace quillhaven::game_data
