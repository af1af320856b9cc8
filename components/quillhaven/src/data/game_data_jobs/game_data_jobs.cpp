#include "quillhaven/data/game_data_jobs/game_data_jobs.hpp"

#include "krev_core/logging.hpp"
#include "krev_data_mgr/download_repo/build.hpp"
#include "krev_data_mgr/download_repo/plan.hpp"
#include "quillhaven/data/game_data_download/progress_sinks.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <spdlog/spdlog.h>

#include <exception>
#include <type_traits>
#include <variant>

namespace quillhaven::game_data_jobs {
namespace {

namespace repo = krev_data_mgr::download_repo;
using Result = task::BackgroundTaskResult;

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

}  // namespace

std::string raw_base(const RepositoryPorts& ports, const std::optional<std::string>& override) {
  return override ? *override : ports.repository.raw_base();
}

void run_reporting(const std::string& name, const TaskSender& sender,
                   const std::function<task::BackgroundTaskOutcome()>& body) {
  std::optional<task::BackgroundTaskOutcome> outcome;
  try {
    outcome = body();
  } catch (...) {
    const std::string text = "thread '" + name + "' panicked: " + util::panic_message(std::current_exception());
    krev_core::logging::get(kTarget)->error("{}", text);
    outcome = std::unexpected(krev_core::ErrorReport(text));
  }
  // The window may have closed meanwhile: the outcome is dropped then.
  (void)sender.send(std::move(*outcome));
}

void plan_game_data_download_thread(std::filesystem::path cache_folder,
                                    std::vector<std::pair<std::uint32_t, std::string>> builds, task::PlanTicket ticket,
                                    RepositoryPorts ports, std::optional<std::string> repository_override,
                                    TaskSender sender) {
  run_reporting("plan-game-data-download", sender, [&]() -> task::BackgroundTaskOutcome {
    if (!ports.client) return std::unexpected(krev_core::ErrorReport("failed to build HTTP client"));
    auto client = ports.client();
    if (!client) return std::unexpected(krev_core::ErrorReport::from(client.error(), "failed to build HTTP client"));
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
    auto [sender, receiver] = ui_channel::ui_channel<task::BackgroundTaskOutcome>();
    const task::PlanTicket ticket{plan_request};
    util::spawn_named_thread(
        "plan-game-data-download", [ports, builds = std::move(builds), folder = std::move(cache_folder), ticket,
                                    repository = std::move(repository_override), sender = std::move(sender)]() mutable {
          plan_game_data_download_thread(std::move(folder), std::move(builds), ticket, std::move(ports),
                                         std::move(repository), std::move(sender));
        });
    return task::BackgroundTask{{task::BackgroundTaskKind::PlanningGameDataDownload{ticket}}, std::move(receiver)};
  };
}

void download_game_data_thread(std::filesystem::path cache_folder, std::vector<krev_core::GameVersion> versions,
                               bool refresh_cached, RepositoryPorts ports,
                               std::optional<std::string> repository_override,
                               std::function<void(std::uint64_t, std::uint64_t)> progress, TaskSender sender) {
  run_reporting("download-game-data", sender, [&]() -> task::BackgroundTaskOutcome {
    if (!ports.client) return std::unexpected(krev_core::ErrorReport("failed to build HTTP client"));
    auto client = ports.client();
    if (!client) return std::unexpected(krev_core::ErrorReport::from(client.error(), "failed to build HTTP client"));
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
        logger->warn("failed to download build {}: {}", build,
                     i < outcomes.size() ? outcomes[i].error().to_string() : std::string("no outcome"));
        downloaded.failures.push_back(build);
      }
    }
    return Result{std::move(downloaded)};
  });
}

game_data_cache::StartGameDataDownload start_game_data_download(RepositoryPorts ports) {
  return [ports = std::move(ports)](game_data_cache::GameDataDownloadRequest request) {
    auto [sender, receiver] = ui_channel::ui_channel<task::BackgroundTaskOutcome>();
    task::ProgressReceiver progress_receiver(std::make_shared<ui_channel::UiQueue<task::ProgressPair>>());
    ui_channel::UiProgressSender<task::ProgressPair> progress(progress_receiver.queue(), request.gui,
                                                              std::chrono::milliseconds(100));
    util::spawn_named_thread(
        "download-game-data",
        [ports, folder = std::move(request.cache_folder), versions = std::move(request.versions),
         refresh = request.refresh_cached, repository = std::move(request.repository_override),
         sink = game_data_download::ui_channel_sink(std::move(progress)), sender = std::move(sender)]() mutable {
          download_game_data_thread(std::move(folder), std::move(versions), refresh, std::move(ports),
                                    std::move(repository), std::move(sink), std::move(sender));
        });
    return task::BackgroundTask{{task::BackgroundTaskKind::DownloadingGameData{std::nullopt, std::move(request.origin),
                                                                               std::move(progress_receiver)}},
                                std::move(receiver)};
  };
}

}  // namespace quillhaven::game_data_jobs
