#include "quillhaven/data/game_data_jobs/game_data_jobs.hpp"

#include "krev_core/logging.hpp"
#include "krev_data_mgr/download_repo/build.hpp"
#include "krev_data_mgr/download_repo/plan.hpp"
#include "krev_data_mgr/download_repo/validate.hpp"
#include "quillhaven/data/game_data_download/progress_sinks.hpp"
#include "quillhaven/data/network/http_clients.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <spdlog/spdlog.h>

#include <exception>
#include <type_traits>
#include <variant>

namespace quillhaven::data::game_data_jobs {
namespace {

namespace repo = krev_data_mgr::download_repo;
using Result = state::task::BackgroundTaskResult;

constexpr std::string_view kTarget = "quillhaven::data::game_data_jobs";

Result::PlannedBuild planned_build(const repo::PlannedBuild& planned) {
  Result::PlannedBuild out{
      planned.build, planned.version.value_or(std::string()), Result::PlannedBuild::Kind::Unpublished, {}, 0};
  std::visit(
      [&](const auto& availability) {
        using T = std::decay_t<decltype(availability)>;
        if constexpr (std::is_same_v<T, repo::BuildAvailability::Exact>) {
          out.kind = Result::PlannedBuild::Kind::Exact;
        } else if constexpr (std::is_same_v<T, repo::BuildAvailability::Nearest>) {
          out.kind = Result::PlannedBuild::Kind::Nearest;
          out.nearest_version = availability.version;
          out.nearest_build = availability.build;
        } else if constexpr (std::is_same_v<T, repo::BuildAvailability::Unreachable>) {
          out.kind = Result::PlannedBuild::Kind::Unreachable;
        }
      },
      planned.availability.value);
  return out;
}

// The repository with the request's mirror, when it names one, as every operation's raw-content address.
repo::DataRepository repository_of(const RepositoryPorts& ports, const std::optional<std::string>& override) {
  repo::DataRepository repository = ports.repository;
  if (override) repository.raw_base_address = *override;
  return repository;
}

std::expected<krev_data_mgr::http::ClientHandle, krev_core::ErrorReport> client_of(const RepositoryPorts& ports) {
  if (!ports.client) return std::unexpected(krev_core::ErrorReport("failed to build HTTP client"));
  auto client = ports.client();
  if (!client) return std::unexpected(krev_core::ErrorReport::from(client.error(), "failed to build HTTP client"));
  if (!*client) return std::unexpected(krev_core::ErrorReport("failed to build HTTP client"));
  return client;
}

std::string issues_text(const repo::BuildIssues& issues) {
  std::string text;
  const auto add = [&](std::string part) {
    if (!text.empty()) text += ", ";
    text += std::move(part);
  };
  if (issues.missing_objects != 0) add(std::to_string(issues.missing_objects) + " missing object(s)");
  if (issues.corrupt_objects != 0) add(std::to_string(issues.corrupt_objects) + " corrupt object(s)");
  if (issues.stale_metadata) add("out-of-date metadata");
  return text;
}

std::string without_trailing_slashes(std::string_view address) {
  while (address.ends_with('/')) address.remove_suffix(1);
  return std::string(address);
}

state::task::BuildValidation validation_of(const repo::BuildValidation& found) {
  state::task::BuildValidation out{found.build, found.version, {}};
  std::visit(
      [&](const auto& outcome) {
        using T = std::decay_t<decltype(outcome)>;
        if constexpr (std::is_same_v<T, repo::ValidationOutcome::Clean>) {
          out.outcome.value = state::task::BuildValidationOutcome::Clean{};
        } else if constexpr (std::is_same_v<T, repo::ValidationOutcome::MissingFromRemote>) {
          out.outcome.value = state::task::BuildValidationOutcome::MissingFromRemote{};
        } else {
          out.outcome.value = state::task::BuildValidationOutcome::NeedsRepair{issues_text(outcome.issues)};
        }
      },
      found.outcome.value);
  return out;
}

}  // namespace

std::string raw_base(const RepositoryPorts& ports, const std::optional<std::string>& override) {
  return repository_of(ports, override).raw_base();
}

void run_reporting(const std::string& name, const TaskSender& sender,
                   const std::function<state::task::BackgroundTaskOutcome()>& body) {
  std::optional<state::task::BackgroundTaskOutcome> outcome;
  try {
    outcome = body();
  } catch (...) {
    const std::string text =
        "thread '" + name + "' panicked: " + util::threads::panic_message(std::current_exception());
    krev_core::logging::get(kTarget)->error("{}", text);
    outcome = std::unexpected(krev_core::ErrorReport(text));
  }
  // The window may have closed meanwhile: the outcome is dropped then.
  (void)sender.send(std::move(*outcome));
}

void plan_game_data_download_thread(std::filesystem::path cache_folder,
                                    std::vector<std::pair<std::uint32_t, std::string>> builds,
                                    state::task::PlanTicket ticket, RepositoryPorts ports,
                                    std::optional<std::string> repository_override, TaskSender sender) {
  run_reporting("plan-game-data-download", sender, [&]() -> state::task::BackgroundTaskOutcome {
    auto client = client_of(ports);
    if (!client) return std::unexpected(std::move(client.error()));
    std::vector<repo::BuildRequest> requests;
    requests.reserve(builds.size());
    for (auto& [build, version] : builds) requests.push_back(repo::BuildRequest{build, std::move(version)});
    auto plan = repo::plan_download(*client, raw_base(ports, repository_override), cache_folder / "common", requests);
    if (!plan) return std::unexpected(std::move(plan.error()));
    Result::GameDataDownloadPlanned planned{ticket, plan->unique_missing_objects, {}, {}};
    for (const auto& resolved : plan->resolved) {
      planned.builds.push_back(planned_build(resolved));
      const auto kind = planned.builds.back().kind;
      if (kind == Result::PlannedBuild::Kind::Exact || kind == Result::PlannedBuild::Kind::Nearest) {
        planned.resolved.push_back(resolved.build);
      }
    }
    return Result{std::move(planned)};
  });
}

StartPlan start_game_data_download_plan(RepositoryPorts ports) {
  return [ports = std::move(ports)](std::vector<std::pair<std::uint32_t, std::string>> builds,
                                    std::filesystem::path cache_folder, std::uint64_t plan_request,
                                    std::optional<std::string> repository_override) {
    auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    const state::task::PlanTicket ticket{plan_request};
    util::threads::spawn_named_thread(
        "plan-game-data-download", [ports, builds = std::move(builds), folder = std::move(cache_folder), ticket,
                                    repository = std::move(repository_override), sender = std::move(sender)]() mutable {
          plan_game_data_download_thread(std::move(folder), std::move(builds), ticket, std::move(ports),
                                         std::move(repository), std::move(sender));
        });
    return state::task::BackgroundTask{{state::task::BackgroundTaskKind::PlanningGameDataDownload{ticket}},
                                       std::move(receiver)};
  };
}

void download_game_data_thread(std::filesystem::path cache_folder, std::vector<krev_core::GameVersion> versions,
                               bool refresh_cached, RepositoryPorts ports,
                               std::optional<std::string> repository_override,
                               std::function<void(std::uint64_t, std::uint64_t)> progress, TaskSender sender) {
  run_reporting("download-game-data", sender, [&]() -> state::task::BackgroundTaskOutcome {
    auto client = client_of(ports);
    if (!client) return std::unexpected(std::move(client.error()));
    std::vector<repo::BuildRequest> requests;
    requests.reserve(versions.size());
    for (const auto& version : versions) requests.push_back(repo::BuildRequest::from_version(version));
    const auto outcomes = repo::download_builds(*client, raw_base(ports, repository_override), cache_folder, requests,
                                                refresh_cached, progress);
    Result::GameDataDownloaded downloaded;
    auto logger = krev_core::logging::get(kTarget);
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const std::uint32_t build = requests[i].build;
      if (i < outcomes.size() && outcomes[i]) {
        downloaded.downloaded.emplace_back(build, *outcomes[i]);
      } else {
        std::string reason = i < outcomes.size() ? outcomes[i].error().to_string() : std::string("no outcome");
        logger->warn("failed to download build {}: {}", build, reason);
        downloaded.failures.push_back(build);
        downloaded.failure_reasons.push_back(std::move(reason));
      }
    }
    return Result{std::move(downloaded)};
  });
}

game_data_cache::StartGameDataDownload start_game_data_download(RepositoryPorts ports) {
  return [ports = std::move(ports)](game_data_cache::GameDataDownloadRequest request) {
    auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    state::task::ProgressReceiver progress_receiver(
        std::make_shared<util::ui_channel::UiQueue<state::task::ProgressPair>>());
    util::ui_channel::UiProgressSender<state::task::ProgressPair> progress(progress_receiver.queue(), request.gui,
                                                                           std::chrono::milliseconds(100));
    util::threads::spawn_named_thread(
        "download-game-data",
        [ports, folder = std::move(request.cache_folder), versions = std::move(request.versions),
         refresh = request.refresh_cached, repository = std::move(request.repository_override),
         sink = game_data_download::ui_channel_sink(std::move(progress)), sender = std::move(sender)]() mutable {
          download_game_data_thread(std::move(folder), std::move(versions), refresh, std::move(ports),
                                    std::move(repository), std::move(sink), std::move(sender));
        });
    return state::task::BackgroundTask{{state::task::BackgroundTaskKind::DownloadingGameData{
                                           std::nullopt, std::move(request.origin), std::move(progress_receiver)}},
                                       std::move(receiver)};
  };
}

void check_game_data_updates_thread(std::filesystem::path cache_folder, std::optional<std::string> repo_commit,
                                    RepositoryPorts ports, std::optional<std::string> repository_override,
                                    TaskSender sender) {
  run_reporting("check-game-data-updates", sender, [&]() -> state::task::BackgroundTaskOutcome {
    auto client = client_of(ports);
    if (!client) return std::unexpected(std::move(client.error()));
    auto checked = repo::check_cached_builds_for_updates(repo_commit, repository_of(ports, repository_override),
                                                         cache_folder, *client);
    if (!checked) return std::unexpected(std::move(checked.error()));
    Result::GameDataUpdatesChecked out{std::move(checked->tip), {}};
    for (auto& build : checked->builds) out.updates.push_back({build.build, std::move(build.version)});
    return Result{std::move(out)};
  });
}

void validate_game_data_thread(std::filesystem::path cache_folder, RepositoryPorts ports,
                               std::optional<std::string> repository_override, game_data_cache::ProgressSender progress,
                               TaskSender sender) {
  run_reporting("validate-game-data", sender, [&]() -> state::task::BackgroundTaskOutcome {
    auto client = client_of(ports);
    if (!client) return std::unexpected(std::move(client.error()));
    auto validated = repo::validate_cached_builds(repository_of(ports, repository_override), cache_folder, *client,
                                                  game_data_download::ui_channel_sink(std::move(progress)));
    if (!validated) return std::unexpected(std::move(validated.error()));
    Result::GameDataValidated out{std::move(validated->tip), {}};
    out.builds.reserve(validated->builds.size());
    for (const auto& build : validated->builds) out.builds.push_back(validation_of(build));
    return Result{std::move(out)};
  });
}

PortsSource program_ports(std::shared_ptr<quillhaven_config::settings::SettingsHandle> settings) {
  return [settings = std::move(settings)](const std::optional<game_data_cache::ProxyConfig>& proxy) {
    RepositoryPorts ports;
    ports.client = [proxy]() -> std::expected<krev_data_mgr::http::ClientHandle, krev_core::ErrorReport> {
      auto client = network::shared_http_client(proxy, network::RedirectRule::follow_up_to(10));
      // Why it could not be built was logged when that first failed.
      if (!client) return std::unexpected(krev_core::ErrorReport("no HTTP client in this process"));
      return client;
    };
    // Empty settings keep the built-in addresses.
    auto read = settings->read();
    const auto& app = settings->value().settings;
    if (!app.data_repo_api_url.empty()) ports.repository.api_base = without_trailing_slashes(app.data_repo_api_url);
    if (!app.data_repo_raw_url.empty()) ports.repository.raw_host = without_trailing_slashes(app.data_repo_raw_url);
    return ports;
  };
}

game_data_cache::CacheJobs cache_jobs(PortsSource ports) {
  game_data_cache::CacheJobs jobs;
  jobs.check_updates = [ports](std::filesystem::path folder, std::optional<std::string> commit,
                               std::optional<std::string> repository, std::optional<game_data_cache::ProxyConfig> proxy,
                               TaskSender sender) {
    check_game_data_updates_thread(std::move(folder), std::move(commit), ports(proxy), std::move(repository),
                                   std::move(sender));
  };
  jobs.validate = [ports](std::filesystem::path folder, std::optional<std::string> repository,
                          std::optional<game_data_cache::ProxyConfig> proxy, game_data_cache::ProgressSender progress,
                          TaskSender sender) {
    validate_game_data_thread(std::move(folder), ports(proxy), std::move(repository), std::move(progress),
                              std::move(sender));
  };
  jobs.start_download = [ports](game_data_cache::GameDataDownloadRequest request) {
    return start_game_data_download(ports(request.proxy))(std::move(request));
  };
  return jobs;
}

}  // namespace quillhaven::data::game_data_jobs
