#pragma once
// Choosing the replay workspace for a folder, a replay file or a loaded replay; applying the listing
// progress of directory reads and scans; and adding replays to the session statistics on request.
// Everything here runs on the GUI thread with the working state held exclusively.

#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/tabs/stats_types.hpp"
#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/state/workspaces/path_components.hpp"
#include "quillhaven_config/paths.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::state::workspaces {

using tab_state::TabState;
using task::WorkspaceId;

// The workspace of `id`: 0 is the default one; none when no open workspace has the id.
replay_workspace::ReplayWorkspace* find_workspace(TabState& state, WorkspaceId id);

// Shows the replay in the active workspace, or in the default one when that is 0 or closed.
void open_replay_in_active_workspace(TabState& state, std::shared_ptr<quillhaven::task::replay_parser::Replay> replay);

// The workspace that shows `folder`, opened on it when none does. The default workspace is not one
// of the candidates.
WorkspaceId workspace_for_directory(TabState& state, std::filesystem::path folder,
                                    PathStyle style = quillhaven_config::HOST_PATH_STYLE);

// The workspace whose folder holds `file`, the deepest one when folders nest.
std::optional<WorkspaceId> workspace_containing(const TabState& state, const std::filesystem::path& file,
                                                PathStyle style = quillhaven_config::HOST_PATH_STYLE);

struct ReplayFileWorkspace {
  WorkspaceId id;
  // Set when the workspace was found (or opened) for the file's folder rather than holding the file.
  std::optional<std::filesystem::path> folder;
  bool operator==(const ReplayFileWorkspace&) const = default;
};
std::optional<ReplayFileWorkspace> workspace_for_replay_file(TabState& state, const std::filesystem::path& file,
                                                             PathStyle style = quillhaven_config::HOST_PATH_STYLE);

// Applies one progress message of a directory read or scan; a message for a closed workspace is dropped.
void apply_listing_event(TabState& state, task::ListingEvent event);

// The replays open in any workspace: the default one first, then by ascending id, each in tab order.
std::vector<std::shared_ptr<quillhaven::task::replay_parser::Replay>> open_replays(const TabState& state);

// What the session-statistics request needs of the opened replays.
struct ReplayAccess {
  std::function<std::filesystem::path(const quillhaven::task::replay_parser::Replay&)> file_path;
  // The session-statistics record of the replay's parsed battle with its game data, read under the
  // replay's read lock; none when it holds no parsed battle or the battle yields no game.
  std::function<std::optional<tabs::stats::PerGameStat>(const quillhaven::task::replay_parser::Replay&)> session_stat;
};

// The statistics tab's records, kept in the persisted records. Each call takes their write access itself:
// the caller holds no lock of the settings or the records.
class SessionStatsRecords {
 public:
  virtual ~SessionStatsRecords() = default;
  virtual void clear_games() = 0;
  // Replaces an earlier record of the same game.
  virtual void add_game(tabs::stats::PerGameStat game) = 0;
  // Makes the overview the active tab of its node in the statistics dock, when the dock has it.
  virtual void show_overview() = 0;
  virtual void remove_chart_config(std::uint64_t chart_id) = 0;
};

struct SessionStatsServices {
  ReplayAccess replays;
  SessionStatsRecords* records = nullptr;
  // Starts "load-replay" with the given source on the loaded game data; none when no game data is loaded.
  std::function<std::optional<task::BackgroundTask>(const std::filesystem::path&, task::ReplayLoadSource)>
      spawn_load_replay;
};

// Adds the requested replays to the session statistics once: open replays at once, the others when
// their loads arrive. Does nothing while no request is pending.
void apply_session_stats_request(TabState& state, const SessionStatsServices& services);

void remove_chart_config(TabState& state, SessionStatsRecords& records, std::uint64_t chart_id);

}  // namespace quillhaven::state::workspaces
