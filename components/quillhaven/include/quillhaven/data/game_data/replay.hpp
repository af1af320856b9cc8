#pragma once
// The session's error for a replay whose build has no game data.

#include "krev_core/error_report.hpp"
#include "krev_core/game_version.hpp"

#include <filesystem>
#include <optional>

namespace quillhaven::data::game_data {

// ReplayBuildUnavailable with the attachment "try installing the matching game client version", or for build 0
// a message naming the version.
krev_core::ErrorReport replay_build_unavailable_error(const krev_core::GameVersion& version,
                                                      std::optional<std::filesystem::path> path);

}  // namespace quillhaven::data::game_data
