#pragma once
// What the frame does with the results of background work: installing loaded game data, the game-data
// cache's downloads, checks and validations, the player data results, and the directory scans, reads and
// index reconciliations of the replay workspaces. The dispatcher calls one handler per result kind.

#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/state/task/background_task_result.hpp"
#include "quillhaven/task/game_folder/game_folder.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillhaven::app::task_results {

using Result = state::task::BackgroundTaskResult;
using state::task::WorkspaceId;

// The builds the status area already offered for download for one workspace.
struct ScanFollowup {
  WorkspaceId workspace;
  std::set<std::uint32_t> builds;
};

// The application's fields that these results read and write.
struct HandlerFields {
  // Constants that arrived while no build was loaded; written for the next loaded build.
  std::optional<std::string> pending_constants;
  // A replay that waits for its game data; reopened after the first download that delivered a build.
  std::optional<std::filesystem::path> replay_to_reopen;
  // The scan of each workspace whose read has not started yet.
  std::map<WorkspaceId, std::shared_ptr<const state::task::DirectoryScanResult>> directory_scans;
  // Used up by the next scan result.
  std::optional<ScanFollowup> scan_followup;
  // Set when a reconciliation indexed replays, so the search views refresh.
  bool index_updated = false;
  // The one-time repair of index rows runs at most once per run.
  bool rating_repair_started = false;
  // The fill of the player tracker from replays is running.
  bool player_inspector_filling = false;
};

// One row of the download plan offered after a scan.
struct PlanOfferRow {
  std::uint64_t replays = 0;
  std::string version;  // "major.minor.patch"
  std::uint32_t build = 0;
  bool operator==(const PlanOfferRow&) const = default;
};

// Neighbours of the handlers. An empty port leaves its step out.
struct HandlerPorts {
  // The folder services of the game-data install (watcher, workspace resets, parser thread).
  const task::game_folder::FolderServices* folder = nullptr;
  // Installs the game's fonts of this build in the GUI.
  std::function<void(const data::game_data::SharedBuildData&)> install_game_fonts;
  // Networking job: the versioned constants of a build, with its "major.minor.patch" when known.
  std::function<void(std::uint32_t build, std::optional<std::string> version)> fetch_versioned_constants;
  // The application-data folder; none when the platform has none.
  std::function<std::optional<std::filesystem::path>()> app_data_dir;
  std::function<void()> reset_unpacker_panes;
  // Compares the versioned constants against the new build.
  std::function<void()> apply_versioned_constants;
  // The fire-section caches forget a build.
  std::function<void(std::uint32_t build)> forget_fire_sections_of_build;
  // Starts the load of a replay; none without loaded game data.
  std::function<std::optional<state::task::BackgroundTask>(const std::filesystem::path&, state::task::ReplayLoadSource)>
      start_replay_load;
  // Hands a plan result to the open download plan; nothing when none is open or the ticket is stale.
  std::function<void(const Result::GameDataDownloadPlanned&)> apply_download_plan;
  // Whether a download plan is open, and opening one for a workspace.
  std::function<bool()> download_plan_open;
  std::function<void(WorkspaceId, std::vector<PlanOfferRow>)> open_download_plan;
  // Starts the read of a workspace from its scan in HandlerFields::directory_scans.
  std::function<bool(WorkspaceId)> start_replay_directory_read;
  // Scans and reads the live replays folder again, so its listing takes in what the index gained.
  std::function<void()> relist_live_folder;
  // Hands a workspace its row summaries.
  std::function<void(state::replay_workspace::ReplayWorkspace&,
                     std::vector<std::shared_ptr<const state::listing::ReplayRowSummary>>)>
      apply_row_summaries;
};

// Game data.
void handle_data_loaded(state::tab_state::TabState& state, HandlerFields& fields, const HandlerPorts& ports,
                        Result::DataLoaded loaded);
void handle_build_data_loaded(state::tab_state::TabState& state, const HandlerPorts& ports,
                              Result::BuildDataLoaded loaded);

// The game-data cache.
void handle_game_data_downloaded(state::tab_state::TabState& state, HandlerFields& fields, const HandlerPorts& ports,
                                 const Result::GameDataDownloaded& downloaded);
void handle_download_planned(const HandlerPorts& ports, const Result::GameDataDownloadPlanned& planned);
void handle_updates_checked(state::tab_state::TabState& state, Result::GameDataUpdatesChecked checked);
void handle_game_data_validated(state::tab_state::TabState& state, Result::GameDataValidated validated);

// Player data.
void handle_player_inspector_filled(HandlerFields& fields);
void handle_personal_rating_loaded(state::tab_state::TabState& state, HandlerFields& fields, const HandlerPorts& ports,
                                   Result::PersonalRatingDataLoaded loaded);

// Directory scans, reads and the index.
void handle_directory_scanned(state::tab_state::TabState& state, HandlerFields& fields, const HandlerPorts& ports,
                              Result::DirectoryScanned scanned);
void handle_directory_ingested(state::tab_state::TabState& state, const Result::DirectoryIngested& ingested);
void handle_row_summaries_loaded(state::tab_state::TabState& state, const HandlerPorts& ports,
                                 Result::RowSummariesLoaded loaded);
void handle_reconcile_complete(state::tab_state::TabState& state, HandlerFields& fields, const HandlerPorts& ports,
                               const Result::ReconcileIndexComplete& complete);

// After a replay load while the constants do not match the build, asks the networking thread for the
// newest constants, with the stored `constants_file_commit` (or none).
void forward_tab_event(const state::tab_state::TabState& state, bool constants_mismatch,
                       const std::function<void(std::optional<std::string> commit)>& fetch_latest_constants);

}  // namespace quillhaven::app::task_results
