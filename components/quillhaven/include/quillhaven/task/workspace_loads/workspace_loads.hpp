#pragma once
// Loading replay workspaces: a request is kept until its directory scan and then its directory read
// can start (game data, the database and the async runtime must all be there), and is retried every
// frame until then.

#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/directory_scan/directory_scan.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace quillhaven::task::workspace_loads {

using state::task::WorkspaceId;

struct DirectoryLoadRequest {
  enum class State : std::uint8_t {
    WaitingForGameData = 0,  // set by the download dialog
    ScanWanted = 1,
    ScanStarted = 2,
  };
  State state = State::ScanWanted;
  // Whatever the code that made the request gave; the download dialog gives the builds of its rows.
  std::vector<std::uint32_t> payload;
  bool operator==(const DirectoryLoadRequest&) const = default;
};

// The application's loads in waiting.
struct PendingLoads {
  std::map<WorkspaceId, DirectoryLoadRequest> pending_directory_loads;
  // Folders whose directory read waits to start, filled when their scan has finished.
  std::unordered_map<WorkspaceId, std::filesystem::path> pending_directory_reads;
};

// Starts the two steps of a workspace load; each returns whether it started.
class DirectoryLoadStarter {
 public:
  virtual ~DirectoryLoadStarter() = default;
  virtual bool start_directory_scan(WorkspaceId workspace, const std::filesystem::path& folder) = 0;
  virtual bool start_replay_directory_read(WorkspaceId workspace) = 0;
};

// The frame's step: drops reads of closed workspaces, then, in ascending id order, starts the read
// or the scan that each request waits for.
void run_pending_directory_loads(state::tab_state::TabState& state, PendingLoads& loads, DirectoryLoadStarter& starter);

// Clears the load flag of every workspace whose scan or read ended without its result (a failed or
// vanished thread), so the workspace can load again. Workspaces waiting for a game data download
// keep theirs.
void release_ended_loads(state::tab_state::TabState& state, const PendingLoads& loads);

// What the real starter needs beyond the working state.
struct LoadServices {
  // The snapshot of the loaded game data; none while no game data is loaded.
  std::function<std::shared_ptr<const data::game_data::LoadedGameData>()> loaded_game_data;
  directory_scan::RunDirectoryScan run_scan;
  directory_scan::ReadReplayDirectory read;
  // Which replays the read of a workspace's folder lists.
  std::function<std::shared_ptr<const directory_scan::ReplaySourceDescription>(WorkspaceId,
                                                                               const std::filesystem::path&)>
      read_source;
};

// Starts the "scan-directory" and "read-directory" threads for the working state's workspaces and
// appends their tasks. A workspace never runs two loads at once: a started step sets its flag.
class WorkspaceLoadStarter final : public DirectoryLoadStarter {
 public:
  WorkspaceLoadStarter(state::tab_state::TabState& state, PendingLoads& loads, LoadServices services)
      : state_(state), loads_(loads), services_(std::move(services)) {}
  bool start_directory_scan(WorkspaceId workspace, const std::filesystem::path& folder) override;
  bool start_replay_directory_read(WorkspaceId workspace) override;

 private:
  // The handles both steps need, or none after logging `what` with the missing one.
  std::optional<directory_scan::ScanDirectoryHandles> handles(std::string_view what,
                                                              const std::filesystem::path& folder);

  state::tab_state::TabState& state_;
  PendingLoads& loads_;
  LoadServices services_;
};

}  // namespace quillhaven::task::workspace_loads
