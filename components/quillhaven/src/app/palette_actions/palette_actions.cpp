/*
 * Finds replay folders and workspaces in the working state, and copies the newest log to the
 * clipboard. Outcomes come back as values: an empty optional or path where nothing is found, and a
 * Toast from the log copy. The main workspace has id 0 and sits outside the workspaces map, so
 * code that looks through workspaces handles it separately.
 */
#include "quillhaven/app/palette_actions/palette_actions.hpp"

#include "krev_core/file_bytes.hpp"
#include "krev_core/utf8.hpp"
#include "qh_platform/process.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <fmt/format.h>

#include <system_error>

namespace quillhaven::app::palette_actions {
namespace fs = std::filesystem;
using state::tab_state::Toast;

// Newest means the greatest name, not the latest write time, so names must sort in time order: an
// ending of 2024-05-10 beats 2024-05-09. A folder that can't be opened gives nullopt.
std::optional<fs::path> newest_log_file(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return std::nullopt;
  std::optional<fs::path> newest;
  std::string newest_name;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    // Names are compared as bytes; a name that is not valid text never starts with the prefix anyway.
    const auto name = it->path().filename().string();
    if (!name.starts_with(kLogFilePrefix)) continue;
    if (!newest || name > newest_name) {
      newest = it->path();
      newest_name = name;
    }
  }
  return newest;
}

std::optional<fs::path> log_directory() {
  auto executable = qh_platform::current_executable_path();
  if (!executable) return std::nullopt;
  return executable->parent_path();
}

std::string kilobytes_text(std::size_t bytes) { return fmt::format("{:.1f}", static_cast<double>(bytes) / 1024.0); }

// Each failure returns an error toast before the clipboard is touched. The reported size includes
// the heading: a five-letter name adds 9 bytes, so 1015 bytes of text show as 1.0.
Toast copy_latest_log(const fs::path& folder, const std::function<void(const std::string&)>& set_clipboard) {
  const auto file = newest_log_file(folder);
  if (!file) {
    return Toast::make(Toast::Level::Error,
                       quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.log_not_found"),
                                                          {{"dir", folder.string()}}));
  }
  auto failed = [](const std::string& why) {
    return Toast::make(
        Toast::Level::Error,
        quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.log_copy_failed"), {{"error", why}}));
  };
  auto read = krev_core::read_file_text(*file);
  if (!read) return failed(read.error().message());
  const auto& text = *read;
  if (!krev_core::is_valid_utf8(text)) return failed("stream did not contain valid UTF-8");

  const auto name = file->filename().string();
  const auto clipboard = "# " + name + "\n\n" + text;
  if (set_clipboard) set_clipboard(clipboard);
  const auto size = kilobytes_text(clipboard.size());
  return Toast::make(Toast::Level::Success,
                     quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.log_copied"),
                                                        {{"bytes", size}, {"file", name}}));
}

std::set<fs::path> listed_replay_files(const state::tab_state::TabState& state) {
  std::set<fs::path> paths;
  auto add = [&](const state::replay_workspace::ReplayWorkspace& workspace) {
    if (!workspace.listing) return;
    for (const auto& [path, entry] : *workspace.listing) paths.insert(path);
  };
  add(state.replay_workspace);
  for (const auto& [id, workspace] : state.workspaces) add(workspace);
  return paths;
}

// Paths are compared as written, without normalising, so the same folder spelled another way gets
// a new workspace.
state::task::WorkspaceId find_or_add_workspace(state::tab_state::TabState& state, const fs::path& folder) {
  if (state.replay_workspace.directory == folder) return state::task::WorkspaceId{0};
  for (const auto& [id, workspace] : state.workspaces) {
    if (workspace.directory == folder) return id;
  }
  // The counter must not yield 0, which stands for the main workspace.
  const state::task::WorkspaceId id{state.next_workspace_id++};
  state.workspaces.emplace(id, state::replay_workspace::ReplayWorkspace::on_directory(folder));
  return id;
}

// Tries the active workspace's folder, then the main workspace's, then "replays" under the
// configured game folder. An empty path means none is known.
fs::path replay_folder(const state::tab_state::TabState& state) {
  if (state.active_workspace.value() != 0) {
    const auto found = state.workspaces.find(state.active_workspace);
    if (found != state.workspaces.end() && found->second.directory) return *found->second.directory;
  }
  if (state.replay_workspace.directory) return *state.replay_workspace.directory;
  std::string game_folder;
  {
    // The guard must live while the value is read; the string is copied so that the lock ends with
    // this block.
    auto read = state.settings->read();
    game_folder = state.settings->value().settings.krev_dir;
  }
  if (game_folder.empty()) return {};
  return fs::path(game_folder) / "replays";
}

bool can_index_replays(const state::tab_state::TabState& state) {
  return state.krev_data && state.db_pool && state.runtime;
}

}  // namespace quillhaven::app::palette_actions
