#include "quillhaven/task/directory_scan/scan.hpp"

#include "krev_core/logging.hpp"
#include "krev_replays/replay_meta.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <spdlog/spdlog.h>

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace quillhaven::directory_scan {

namespace fs = std::filesystem;

bool is_build_available(const task::GameDataRegistry& registry, const krev_core::GameVersion& version) {
  if (version.build == 0) return false;
  if (registry.cached_build(version.build)) return true;
  if (registry.krev_directory.empty()) return false;
  std::error_code error;
  const fs::path installed = registry.krev_directory / "bin" / std::to_string(version.build);
  return fs::is_directory(fs::symlink_status(installed, error));
}

std::optional<krev_core::GameVersion> read_head_version(const fs::path& replay) {
  auto bytes = krev_replays::read_replay_meta_bytes(replay);
  if (!bytes) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  auto meta = krev_replays::ReplayMeta::from_json(text);
  if (!meta) return std::nullopt;
  return krev_core::GameVersion::try_from_client_exe(meta->clientVersionFromExe);
}

std::unique_ptr<task::DirectoryScanResult> run_directory_scan(
    const fs::path& directory, const std::vector<fs::path>& jobs, const BuildAvailable& available,
    const ListingProgress& progress, task::WorkspaceId workspace, std::size_t workers,
    const std::function<HeaderOutcome(const fs::path&)>& read_head, std::atomic<bool>* stop) {
  std::vector<std::optional<HeaderOutcome>> slots(jobs.size());
  std::atomic<bool> own_stop{false};
  util::run_scoped_workers(
      workers, std::span<const fs::path>(jobs), std::span<std::optional<HeaderOutcome>>(slots),
      stop != nullptr ? *stop : own_stop,
      [&](const fs::path& job) -> std::optional<HeaderOutcome> {
        if (read_head) return read_head(job);
        return HeaderOutcome{HeaderOutcome::Read{read_head_version(job)}};
      },
      [](std::string message) -> std::optional<HeaderOutcome> {
        return HeaderOutcome{HeaderOutcome::Panicked{std::move(message)}};
      },
      progress,
      [workspace](std::size_t done, std::size_t total) {
        return task::ListingEvent{
            task::ListingEvent::Status{workspace, task::ListingState{task::ListingState::Progress{done, total}}}};
      });

  auto result = std::make_unique<task::DirectoryScanResult>();
  result->directory = directory;
  result->total = jobs.size();
  const auto log = krev_core::logging::get("quillhaven::task::scan");
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!slots[i]) continue;
    const fs::path& path = jobs[i];
    if (const auto* panicked = std::get_if<HeaderOutcome::Panicked>(&slots[i]->value)) {
      log->warn("panic reading the header of {}, skipping it: {}", path.string(), panicked->message);
      result->unversioned.push_back({path, task::ScanItem::Kind::Panicked});
      continue;
    }
    const auto& version = std::get<HeaderOutcome::Read>(slots[i]->value).version;
    if (!version) {
      result->unversioned.push_back({path, task::ScanItem::Kind::NoVersion});
    } else if (version->build == 0) {
      result->unversioned.push_back({path, task::ScanItem::Kind::NoBuild});
    } else {
      auto [group, created] = result->by_build.try_emplace(version->build);
      if (created) group->second.version = *version;
      group->second.paths.push_back(path);
    }
  }
  // by_build is ordered, so the missing builds come out ascending.
  for (const auto& [build, group] : result->by_build) {
    if (!available || !available(group.version)) result->missing_builds.push_back(build);
  }
  return result;
}

RunDirectoryScan directory_scan_runner() {
  return [](const fs::path& directory, const std::vector<fs::path>& replays,
            std::shared_ptr<const tab_state::LoadedGameData> game_data, const ListingProgress& progress,
            task::WorkspaceId workspace, std::size_t workers) {
    BuildAvailable available;
    if (game_data) {
      available = [registry = game_data->krev_data](const krev_core::GameVersion& version) {
        return is_build_available(registry, version);
      };
    }
    return run_directory_scan(directory, replays, available, progress, workspace, workers);
  };
}

}  // namespace quillhaven::directory_scan
