#include "quillhaven/task/workspace_loads/workspace_loads.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"

#include <spdlog/spdlog.h>

#include <set>
#include <utility>

namespace quillhaven::task::workspace_loads {

void run_pending_directory_loads(state::tab_state::TabState& state, PendingLoads& loads,
                                 DirectoryLoadStarter& starter) {
  std::erase_if(loads.pending_directory_reads,
                [&](const auto& entry) { return entry.first.value() != 0 && !state.workspaces.contains(entry.first); });

  std::vector<WorkspaceId> ids;
  ids.reserve(loads.pending_directory_loads.size());
  for (const auto& [id, request] : loads.pending_directory_loads) ids.push_back(id);

  for (const WorkspaceId id : ids) {
    const auto* workspace = state::workspaces::find_workspace(state, id);
    if (workspace == nullptr || !workspace->directory) {
      loads.pending_directory_loads.erase(id);
      continue;
    }
    const std::filesystem::path folder = *workspace->directory;
    if (loads.pending_directory_reads.contains(id)) {
      if (starter.start_replay_directory_read(id)) loads.pending_directory_loads.erase(id);
      continue;
    }
    if (!starter.start_directory_scan(id, folder)) continue;
    // The starter may have changed the requests; look the request up again.
    const auto request = loads.pending_directory_loads.find(id);
    if (request != loads.pending_directory_loads.end() &&
        request->second.state == DirectoryLoadRequest::State::ScanWanted) {
      request->second.state = DirectoryLoadRequest::State::ScanStarted;
    }
  }
}

std::optional<directory_scan::ScanDirectoryHandles> WorkspaceLoadStarter::handles(std::string_view what,
                                                                                  const std::filesystem::path& folder) {
  auto game_data = services_.loaded_game_data ? services_.loaded_game_data() : nullptr;
  const char* missing = !game_data        ? "game data"
                        : !state_.db_pool ? "database pool"
                        : !state_.runtime ? "async runtime"
                                          : nullptr;
  if (missing != nullptr) {
    krev_core::logging::get("quillhaven::app")
        ->warn("cannot {} replay directory {}: {} is not available", what, folder.string(), missing);
    return std::nullopt;
  }
  return directory_scan::ScanDirectoryHandles{*state_.db_pool, std::move(game_data), state_.runtime,
                                              state_.gui_context};
}

void release_ended_loads(state::tab_state::TabState& state, const PendingLoads& loads) {
  using K = state::task::BackgroundTaskKind;
  std::set<WorkspaceId> running;
  for (const auto& task : state.background_tasks) {
    if (const auto* read = std::get_if<K::ReadingReplayDirectory>(&task.kind.value)) running.insert(read->workspace);
    if (const auto* scan = std::get_if<K::ScanningDirectory>(&task.kind.value)) running.insert(scan->workspace);
  }
  const auto release = [&](WorkspaceId id, state::replay_workspace::ReplayWorkspace& workspace) {
    if (!workspace.load_started || running.contains(id)) return;
    const auto pending = loads.pending_directory_loads.find(id);
    if (pending != loads.pending_directory_loads.end() &&
        pending->second.state == DirectoryLoadRequest::State::WaitingForGameData)
      return;
    workspace.load_started = false;
  };
  release(WorkspaceId{0}, state.replay_workspace);
  for (auto& [id, workspace] : state.workspaces) release(id, workspace);
}

bool WorkspaceLoadStarter::start_directory_scan(WorkspaceId workspace, const std::filesystem::path& folder) {
  auto* target = state::workspaces::find_workspace(state_, workspace);
  if (target == nullptr || target->load_started || loads_.pending_directory_reads.contains(workspace)) return false;
  auto prerequisites = handles("ingest", folder);
  if (!prerequisites) return false;
  target->load_started = true;
  state_.background_tasks.push_back(directory_scan::start_scan_directory(
      *prerequisites, workspace, folder, directory_scan::scan_directory_body(services_.run_scan)));
  return true;
}

bool WorkspaceLoadStarter::start_replay_directory_read(WorkspaceId workspace) {
  auto* target = state::workspaces::find_workspace(state_, workspace);
  if (target == nullptr || target->load_started) return false;
  const auto pending = loads_.pending_directory_reads.find(workspace);
  if (pending == loads_.pending_directory_reads.end()) return false;
  auto prerequisites = handles("read", pending->second);
  if (!prerequisites) return false;
  const std::filesystem::path folder = std::move(pending->second);
  loads_.pending_directory_reads.erase(pending);
  target->load_started = true;
  auto source = services_.read_source ? services_.read_source(workspace, folder) : nullptr;
  state_.background_tasks.push_back(
      directory_scan::start_read_directory(*prerequisites, workspace, std::move(source), services_.read));
  return true;
}

}  // namespace quillhaven::task::workspace_loads
