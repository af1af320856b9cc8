/*
 * Reads the header of each replay in a folder on several workers and groups the files by the game
 * build that wrote them. Workers fill one slot per file, and a single pass afterwards sorts the
 * slots into build groups or a list of files without a usable version. Each group is then checked
 * for locally available game data. The runner at the end ties this to the loaded game data's
 * registry.
 */
#include "quillhaven/task/directory_scan/scan.hpp"

#include "krev_core/logging.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_replays/replay_meta.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_config/paths.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace quillhaven::task::directory_scan {

namespace fs = std::filesystem;

namespace {

// With an index that lists no builds, a dump folder "<version>_<build>" holding its metadata still serves.
bool cache_folder_has_dump(const fs::path& cache, std::uint32_t build) {
  // The underscore is part of the match: for build 123, "1.2.3_123" fits but "1.2.3_9123" doesn't.
  const std::string suffix = "_" + std::to_string(build);
  std::error_code error;
  fs::directory_iterator entries(cache, error);
  if (error) return false;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    // A failed type check reads as false, so an unreadable entry is passed over and the search
    // goes on.
    if (!name.ends_with(suffix) || !entry.is_directory(error)) continue;
    if (fs::is_regular_file(entry.path() / "metadata.toml", error)) return true;
  }
  return false;
}

}  // namespace

// Goes from session memory to the disk and stops at the first answer. Build 0 stands for no build
// number and is refused before any lookup.
bool is_build_available(const data::game_data::GameDataRegistry& registry, const krev_core::GameVersion& version) {
  if (version.build == 0) return false;
  if (registry.cached_build(version.build)) return true;
  // Only the session forgets an unavailable build: a dump that appeared since is not looked at.
  if (registry.is_unavailable(version.build)) return false;
  std::error_code error;
  if (!registry.krev_directory.empty()) {
    const fs::path installed = registry.krev_directory / "bin" / std::to_string(version.build);
    // symlink_status doesn't follow links, so a symbolic link to a build folder doesn't count as
    // installed.
    if (fs::is_directory(fs::symlink_status(installed, error))) return true;
  }
  const auto cache = quillhaven_config::resolve_game_data_dir(registry.game_data_cache_dir);
  if (!cache) return false;
  const auto index = krev_data_mgr::BuildsIndex::load(*cache / "builds.toml");
  const std::string wanted = fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
  if (index.find(version.build, wanted)) return true;
  // The folder search is a fallback for an empty index only. Once the index lists any build, a
  // dump folder it doesn't mention isn't enough.
  return index.builds.empty() && cache_folder_has_dump(*cache, version.build);
}

// Unreadable bytes, bad metadata and an unparsable version all become nullopt. A version whose
// build is 0 is still returned, and the grouping step tells the two apart.
std::optional<krev_core::GameVersion> read_head_version(const fs::path& replay) {
  auto bytes = krev_replays::read_replay_meta_bytes(replay);
  if (!bytes) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  auto meta = krev_replays::ReplayMeta::from_json(text);
  if (!meta) return std::nullopt;
  return krev_core::GameVersion::try_from_client_exe(meta->clientVersionFromExe);
}

// slots[i] always belongs to jobs[i], so the result follows the order of jobs no matter which
// worker finishes first. Grouping starts only after the workers are done and needs no lock.
std::unique_ptr<state::task::DirectoryScanResult> run_directory_scan(
    const fs::path& directory, const std::vector<fs::path>& jobs, const BuildAvailable& available,
    const ListingProgress& progress, state::task::WorkspaceId workspace, std::size_t workers,
    const std::function<HeaderOutcome(const fs::path&)>& read_head, std::atomic<bool>* stop) {
  std::vector<std::optional<HeaderOutcome>> slots(jobs.size());
  // Stands in when the caller passes no stop flag; nothing here sets it.
  std::atomic<bool> own_stop{false};
  util::threads::run_scoped_workers(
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
        return state::task::ListingEvent{state::task::ListingEvent::Status{
            workspace, state::task::ListingState{state::task::ListingState::Progress{done, total}}}};
      });

  auto result = std::make_unique<state::task::DirectoryScanResult>();
  result->directory = directory;
  result->total = jobs.size();
  const auto log = krev_core::logging::get("quillhaven::task::scan");
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // A job without an outcome is left out of both the groups and the unversioned list, though
    // total still counts it.
    if (!slots[i]) continue;
    const fs::path& path = jobs[i];
    if (const auto* panicked = std::get_if<HeaderOutcome::Panicked>(&slots[i]->value)) {
      log->warn("panic reading the header of {}, skipping it: {}", path.string(), panicked->message);
      result->unversioned.push_back({path, state::task::ScanItem::Kind::Panicked});
      continue;
    }
    const auto& version = std::get<HeaderOutcome::Read>(slots[i]->value).version;
    if (!version) {
      result->unversioned.push_back({path, state::task::ScanItem::Kind::NoVersion});
    } else if (version->build == 0) {
      result->unversioned.push_back({path, state::task::ScanItem::Kind::NoBuild});
    } else {
      auto [group, created] = result->by_build.try_emplace(version->build);
      // The first replay of a build sets the group's version. Later ones with the same build
      // number join it without changing that version.
      if (created) group->second.version = *version;
      group->second.paths.push_back(path);
    }
  }
  // by_build is ordered, so the missing builds come out ascending.
  for (const auto& [build, group] : result->by_build) {
    // With no availability check every build counts as missing: groups 100 and 200 give {100,
    // 200}.
    if (!available || !available(group.version)) result->missing_builds.push_back(build);
  }
  return result;
}

RunDirectoryScan directory_scan_runner() {
  return [](const fs::path& directory, const std::vector<fs::path>& replays,
            std::shared_ptr<const data::game_data::LoadedGameData> game_data, const ListingProgress& progress,
            state::task::WorkspaceId workspace, std::size_t workers) {
    BuildAvailable available;
    if (game_data) {
      // The registry is copied into the check, so the check doesn't rely on game_data staying
      // alive.
      available = [registry = game_data->krev_data](const krev_core::GameVersion& version) {
        return is_build_available(registry, version);
      };
    }
    return run_directory_scan(directory, replays, available, progress, workspace, workers);
  };
}

}  // namespace quillhaven::task::directory_scan
