#pragma once
// Opening a replay for the inspector: binding a read replay file to the game data of the build that recorded
// it. Nothing is parsed here.

#include "krev_core/error_report.hpp"
#include "krev_replays/replay_file.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <utility>

namespace quillhaven::task::replay_parser {

// The opened replay with the build data it was bound to. Fails with "replay reports an unreadable client
// version …" (the path as context), the session's missing-build error ("try installing the matching game
// client version"), or "game metadata unavailable for version …"; nothing is opened then.
[[nodiscard]] std::expected<std::pair<SharedReplay, data::game_data::SharedBuildData>, krev_core::ErrorReport>
resolve_for_replay(const data::game_data::GameDataRegistry& registry, krev_replays::ReplayFile file,
                   std::filesystem::path path);

// Reads the file, then resolve_for_replay; a read failure carries the context "path: {path}".
[[nodiscard]] std::expected<std::pair<SharedReplay, data::game_data::SharedBuildData>, krev_core::ErrorReport>
open_replay(const data::game_data::GameDataRegistry& registry, const std::filesystem::path& path);

// The same, reading again while the file is empty or cut short (the game may still be writing it): at most
// `attempts` reads, `pause` apart; the last failure gets the context "gave up after {attempts} attempts". Any
// other failure is returned at once.
[[nodiscard]] std::expected<std::pair<SharedReplay, data::game_data::SharedBuildData>, krev_core::ErrorReport>
open_replay_retrying(const data::game_data::GameDataRegistry& registry, const std::filesystem::path& path,
                     int attempts = 8, std::chrono::milliseconds pause = std::chrono::milliseconds(750));

}  // namespace quillhaven::task::replay_parser
