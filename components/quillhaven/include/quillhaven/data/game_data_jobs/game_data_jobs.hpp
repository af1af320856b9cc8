#pragma once
// The background jobs that talk to the game-data repository for the user interface. Each is the body of
// one named thread and ends by sending one outcome on its channel: a result, or the error report that
// ended it. A job that throws still reports, so nothing waits on it for ever.

#include "krev_data_mgr/download_repo/client.hpp"
#include "krev_data_mgr/http.hpp"
#include "quillhaven/data/game_data_cache/game_data_cache.hpp"
#include "quillhaven/state/task/background_task.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillhaven::data::game_data_jobs {

using TaskSender = util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>;
// The process's HTTP client for the repository, or why there is none.
using ClientSource = std::function<std::expected<krev_data_mgr::http::ClientHandle, krev_core::ErrorReport>()>;

struct RepositoryPorts {
  ClientSource client;
  // Where the repository lives; a request's own override of the raw-content address wins.
  krev_data_mgr::download_repo::DataRepository repository;
};

// The raw-content address: `override` when given, else the repository's.
std::string raw_base(const RepositoryPorts& ports, const std::optional<std::string>& override);

// Runs `body` and sends what it gives. When it throws, logs "thread '{name}' panicked: {message}" and
// sends that text as the error report instead.
void run_reporting(const std::string& name, const TaskSender& sender,
                   const std::function<state::task::BackgroundTaskOutcome()>& body);

// "plan-game-data-download": the plan of the (build, version text) pairs against the repository, with the
// objects the content store of `cache_folder` still lacks.
void plan_game_data_download_thread(std::filesystem::path cache_folder,
                                    std::vector<std::pair<std::uint32_t, std::string>> builds,
                                    state::task::PlanTicket ticket, RepositoryPorts ports,
                                    std::optional<std::string> repository_override, TaskSender sender);

// Starts the job above on its own thread and returns its PlanningGameDataDownload task, with the plan
// request number as the ticket (the download dialog's plan starter).
using StartPlan = std::function<state::task::BackgroundTask(
    std::vector<std::pair<std::uint32_t, std::string>> builds, std::filesystem::path cache_folder,
    std::uint64_t plan_request, std::optional<std::string> repository_override)>;
StartPlan start_game_data_download_plan(RepositoryPorts ports);

// "download-game-data": downloads the builds of `versions` one after the other into `cache_folder`,
// reporting (done, total) objects on `progress`. Sends GameDataDownloaded with the fetched and the failed
// builds, even when all failed; only a missing HTTP client is the job's error.
void download_game_data_thread(std::filesystem::path cache_folder, std::vector<krev_core::GameVersion> versions,
                               bool refresh_cached, RepositoryPorts ports,
                               std::optional<std::string> repository_override,
                               std::function<void(std::uint64_t, std::uint64_t)> progress, TaskSender sender);

// The download dialog's and the settings' download starter: the job above on its own thread, as a
// DownloadingGameData task of the request's origin.
game_data_cache::StartGameDataDownload start_game_data_download(RepositoryPorts ports);

// "check-game-data-updates": the cached builds whose published data differs from theirs. With
// `repo_commit` equal to the repository's tip that is one request and no update.
void check_game_data_updates_thread(std::filesystem::path cache_folder, std::optional<std::string> repo_commit,
                                    RepositoryPorts ports, std::optional<std::string> repository_override,
                                    TaskSender sender);

// "validate-game-data": every cached build against the repository, reporting (done, total) builds.
void validate_game_data_thread(std::filesystem::path cache_folder, RepositoryPorts ports,
                               std::optional<std::string> repository_override, game_data_cache::ProgressSender progress,
                               TaskSender sender);

// The ports of one job, made as it starts with the proxy chosen at start: the settings may have changed
// since the last one. Called on the job's thread.
using PortsSource = std::function<RepositoryPorts(const std::optional<game_data_cache::ProxyConfig>& proxy)>;

// The program's ports: the process-wide HTTP client (built on its first use with the given proxy,
// following up to 10 redirects) and the data repository of `settings`.
PortsSource program_ports(std::shared_ptr<quillhaven_config::settings::SettingsHandle> settings);

// The settings tab's jobs: the two above, and the download over the ports of each start.
game_data_cache::CacheJobs cache_jobs(PortsSource ports);

}  // namespace quillhaven::data::game_data_jobs
