#pragma once
// Plugs the game folder, the replay workspaces, the sessions and the rating backfill into the
// application's frame, and keeps what those steps hold between frames.

#include "quillhaven/app/download_dialog/download_dialog.hpp"
#include "quillhaven/app/log_events/app_log.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/app/task_results/task_results.hpp"
#include "quillhaven/boot/wiring/constants_wiring.hpp"
#include "quillhaven/collab/asset_bundle/asset_bundle.hpp"
#include "quillhaven/collab/joined_session/collab_client.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"
#include "quillhaven/task/directory_scan/ingest.hpp"
#include "quillhaven/task/game_folder/game_folder.hpp"
#include "quillhaven/task/workspace_loads/workspace_loads.hpp"
#include "quillhaven/ui/settings/tab/settings_tab.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

namespace quillhaven::ui::inspector::replay_tab {
struct ReplayTabPorts;
}

namespace quillhaven::app::clipboard {
class ClipboardHandoff;
}
namespace quillhaven::replay::assets {
struct LockedAssetCache;
}

namespace quillhaven::ui::file_unpacker {
struct UnpackerPorts;
}

namespace quillhaven::boot::wiring {

struct AppServicesOptions {
  // Game folder ports beyond the workspaces' ones, which are always filled in.
  task::game_folder::FolderServices folder;
  // An empty scan or read is the replay listing's own; an empty read source hands the read its scan.
  task::workspace_loads::LoadServices loads;
  // What the listing's own read uses; without an index writer it lists replays from their heads only.
  task::directory_scan::IngestPorts ingest;
  // Empty starters are the program's jobs against the data repository of the settings.
  app::download_dialog::DownloadDialogServices downloads;
  // The settings tab's game-data cache jobs; when none is given, the program's.
  data::game_data_cache::CacheJobs cache_jobs;
  state::workspaces::SessionStatsServices session_stats;
  // Loads this folder's game data at start; none loads nothing.
  std::optional<std::filesystem::path> game_dir;
  // What a hosted session's asset bundle is made from; empty pieces leave it out.
  collab::asset_bundle::AssetBundlePorts asset_bundle;
};

// What the wired steps keep between frames; the steps share it, so it lives as long as the App's steps.
struct AppServices {
  task::game_folder::FolderServices folder;
  task::workspace_loads::LoadServices load_services;
  app::download_dialog::DownloadDialogServices download_services;
  state::workspaces::SessionStatsServices session_stats;
  // The program's statistics records, which session_stats.records points to unless the options gave others.
  std::shared_ptr<state::workspaces::SessionStatsRecords> session_stats_records;
  task::workspace_loads::PendingLoads loads;
  // What the result handlers keep between results (each finished scan waits there for its read), and
  // the neighbours they reach.
  app::task_results::HandlerFields handlers;
  app::task_results::HandlerPorts handler_ports;
  app::download_dialog::GameDataDownloadDialog download_dialog;
  std::shared_ptr<replay::session_steps::SessionSteps> session =
      std::make_shared<replay::session_steps::SessionSteps>();
  // The resource unpacker's pickers, viewers and job starts; none when the tab's bodies came from elsewhere.
  std::shared_ptr<ui::file_unpacker::UnpackerPorts> unpacker;
  // The joined session's side: the host's replays and when they were opened.
  std::shared_ptr<collab::joined_session::CollabClientSteps> collab_client =
      std::make_shared<collab::joined_session::CollabClientSteps>();
  app::log_events::VersionedConstantsWarning versioned_constants_warning;
  // The constants reconciliation and the networking thread's results.
  std::shared_ptr<wiring::ConstantsService> constants;
  // The settings tab drawn in the main dock.
  std::shared_ptr<ui::settings::tab::SettingsTab> settings_tab;
  // What the replay inspector tabs reach; the battle view of an opened replay is added to it.
  std::shared_ptr<ui::inspector::replay_tab::ReplayTabPorts> replay_tab;
  // The one renderer asset cache of the program: map pictures, game fonts and icon sets per build.
  std::shared_ptr<replay::assets::LockedAssetCache> renderer_assets;
  // The loaded build whose fonts the main window has still to take, while the asset cache was busy.
  data::game_data::SharedBuildData pending_game_fonts;
  // What background threads put on the clipboard; the frame applies it on the GUI thread.
  std::shared_ptr<app::clipboard::ClipboardHandoff> clipboard;

  AppServices() = default;
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;
  // Closes the renderer windows and waits a little for their playback threads: one still loading when the
  // program ends would outlive what it reads.
  ~AppServices();
};

// Fills in the frame steps and the task results of these features on `app`, and starts the game-data
// load when a folder is given.
std::shared_ptr<AppServices> wire_app_services(app::shell::App& app, AppServicesOptions options = {});

// The configured game folder, when one is set.
std::optional<std::filesystem::path> configured_game_dir(const state::tab_state::TabState& state);

}  // namespace quillhaven::boot::wiring
