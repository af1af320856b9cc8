#pragma once
// The actions of the game-data cache section of the settings: check for newer data, validate, update
// or repair the cached builds, and move the cache folder. Each runs on the GUI thread with the
// working state held exclusively; the slow work runs on named threads.

#include "krev_core/game_version.hpp"
#include "qh_platform/data_folder.hpp"
#include "quillhaven/data/game_data_cache/cache_entry_version.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/task/background_task.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::data::game_data_cache {

using TaskSender = util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>;
using ProgressSender = util::ui_channel::UiProgressSender<state::task::ProgressPair>;
using Origin = state::task::BackgroundTaskKind::DownloadingGameData::Origin;
// The outbound proxy chosen at start; the jobs build their HTTP client with it.
using ProxyConfig = quillhaven_viewmodel::proxy::ResolvedProxy;

// The cache folder of the setting `game_data_cache_dir`, read under the settings lock.
std::optional<std::filesystem::path> game_data_cache_folder(const state::tab_state::TabState& state,
                                                            const qh_platform::EnvLookup& env);

struct GameDataDownloadRequest {
  std::vector<krev_core::GameVersion> versions;
  std::filesystem::path cache_folder;
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime;
  // Set when builds already in the cache are fetched again; the download dialog leaves it clear.
  bool refresh_cached = false;
  Origin origin;
  util::ui_channel::GuiHandle gui;
  std::optional<std::string> repository_override;
  std::optional<ProxyConfig> proxy;
};
// Starts "download-game-data" and returns its DownloadingGameData task (the game-data session).
using StartGameDataDownload = std::function<state::task::BackgroundTask(GameDataDownloadRequest request)>;

// The body of "check-game-data-updates": compares the cached builds with the repository and sends
// GameDataUpdatesChecked or an error report.
using CheckUpdatesJob = std::function<void(std::filesystem::path cache_folder, std::optional<std::string> repo_commit,
                                           std::optional<std::string> repository_override,
                                           std::optional<ProxyConfig> proxy, TaskSender sender)>;
// The body of "validate-game-data": checks every cached build and its files, reports (done, total)
// and sends GameDataValidated or an error report.
using ValidateJob =
    std::function<void(std::filesystem::path cache_folder, std::optional<std::string> repository_override,
                       std::optional<ProxyConfig> proxy, ProgressSender progress, TaskSender sender)>;

struct CacheJobs {
  CheckUpdatesJob check_updates;
  ValidateJob validate;
  StartGameDataDownload start_download;
  qh_platform::EnvLookup env = qh_platform::process_env();
};

// At most one check runs until the frame loop has seen its result.
void check_game_data_updates(state::tab_state::TabState& state, const CacheJobs& jobs);
// At most one validation runs until the frame loop has seen its result.
void validate_game_data(state::tab_state::TabState& state, const CacheJobs& jobs);
// Downloads the builds of the last check again; the list is used up.
void update_cached_builds(state::tab_state::TabState& state, const CacheJobs& jobs);
// Downloads the builds that failed the last validation; the list is used up.
void repair_cached_builds(state::tab_state::TabState& state, const CacheJobs& jobs);
// Stores the new folder text and drops what was computed for the old folder.
void set_game_data_cache_dir(state::tab_state::TabState& state, std::string folder);

}  // namespace quillhaven::data::game_data_cache
