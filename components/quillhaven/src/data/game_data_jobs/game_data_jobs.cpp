#include "quillhaven/data/game_data_jobs/game_data_jobs.hpp"

#include "krev_core/logging.hpp"
#include "krev_data_mgr/download_repo/plan.hpp"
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

}  // namespace quillhaven::game_data_jobs
