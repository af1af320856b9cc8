#pragma once
// Where the program keeps its data. Computed afresh on every call; nothing here creates folders.

#include "qh_platform/data_folder.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace quillhaven_config {

// "<user data root>/Quillhaven/data", or none when no data root can be found.
std::optional<std::filesystem::path> app_data_dir(const qh_platform::EnvLookup& env = qh_platform::process_env());

// "quillhaven.db" in app_data_dir, or in the current folder when there is none.
std::filesystem::path database_path(const qh_platform::EnvLookup& env = qh_platform::process_env());

// "game_data" in app_data_dir: the default game-data cache folder.
std::optional<std::filesystem::path> default_game_data_dir(
    const qh_platform::EnvLookup& env = qh_platform::process_env());

enum class PathStyle { Windows, Posix };
inline constexpr PathStyle HOST_PATH_STYLE = PathStyle::Posix;

// Whether `text` names an absolute path in `style`. Windows: a drive letter, colon and separator, a UNC
// share (two separators, server, share), or a device or verbatim prefix (two separators, "." or "?", a
// separator); "D:cache" and a lone leading separator are not absolute.
bool is_absolute_path(std::string_view text, PathStyle style = HOST_PATH_STYLE);

// The configured cache folder when it is absolute, otherwise the default one; a relative text is ignored.
std::optional<std::filesystem::path> resolve_game_data_dir(
    std::string_view configured, const qh_platform::EnvLookup& env = qh_platform::process_env(),
    PathStyle style = HOST_PATH_STYLE);

}  // namespace quillhaven_config
