#pragma once
// The parts of the command palette's actions that need no window: finding and copying the newest log file,
// the replay files an upload covers, and the checks before the index and upload jobs start.

#include "quillhaven/state/tab_state/tab_state.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillhaven::app::palette_actions {

// The log files' names start with this; the hourly suffix makes the newest sort last.
inline constexpr std::string_view kLogFilePrefix = "quillhaven.log";

// The entry of `folder` whose name starts with kLogFilePrefix and is greatest in byte order; none when the
// folder cannot be read or holds no such entry.
std::optional<std::filesystem::path> newest_log_file(const std::filesystem::path& folder);

// The folder of the log files: the running program's own folder.
std::optional<std::filesystem::path> log_directory();

// "# <name>\n\n<text>" of the newest log file to `set_clipboard`, and the toast that tells the outcome.
state::tab_state::Toast copy_latest_log(const std::filesystem::path& folder,
                                        const std::function<void(const std::string&)>& set_clipboard);

// Kilobytes with one digit after the point ("2.0").
std::string kilobytes_text(std::size_t bytes);

// Every replay file listed in the main workspace and the others, each once.
std::set<std::filesystem::path> listed_replay_files(const state::tab_state::TabState& state);

inline constexpr std::string_view kSendBeforeReadyText =
    "Cannot send replays to Hullforge before game data and application storage are ready";

// The workspace whose folder is `folder` (the main one first, then the others by id), or a new one on it.
state::task::WorkspaceId find_or_add_workspace(state::tab_state::TabState& state, const std::filesystem::path& folder);

// Where a picker for replays starts: the active workspace's folder, else the folder the main workspace
// lists, else the game folder's "replays"; empty without a game folder.
std::filesystem::path replay_folder(const state::tab_state::TabState& state);

// Whether the index job has all it needs: game data, the database and the runtime.
bool can_index_replays(const state::tab_state::TabState& state);

}  // namespace quillhaven::app::palette_actions
