#pragma once
// Sorting a folder's replays by the build that recorded them, from their heads alone, on several
// workers: the body that "scan-directory" runs after it has listed the folder.

#include "krev_core/game_version.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/task/background_task_result.hpp"
#include "quillhaven/task/directory_scan/directory_scan.hpp"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillhaven::task::directory_scan {

// Whether a build's game data can be had: loaded, installed or dumped.
using BuildAvailable = std::function<bool(const krev_core::GameVersion& version)>;

// True when the registry has the build loaded or the game folder has it installed under bin/.
bool is_build_available(const data::game_data::GameDataRegistry& registry, const krev_core::GameVersion& version);

// What reading one replay's head gave: its version (none when it had no usable one), or the text of a
// panic while reading it.
struct HeaderOutcome {
  struct Read {
    std::optional<krev_core::GameVersion> version;
  };
  struct Panicked {
    std::string message;
  };
  std::variant<Read, Panicked> value;
};

// The version a replay's head carries; none when the file, its metadata or its version text is unusable.
// Reads the head and the metadata block only.
std::optional<krev_core::GameVersion> read_head_version(const std::filesystem::path& replay);

// Reads the heads of `jobs` on min(workers, jobs) workers, sending one Progress status per finished
// job, and groups the replays by build. Jobs that no worker finished (the progress receiver went away)
// are left out, but `total` still counts them. `stop`, when given, is the scan's stop flag: set by the scan
// once a progress send fails, after which the workers end with the jobs at hand.
std::unique_ptr<state::task::DirectoryScanResult> run_directory_scan(
    const std::filesystem::path& directory, const std::vector<std::filesystem::path>& jobs,
    const BuildAvailable& available, const ListingProgress& progress, state::task::WorkspaceId workspace,
    std::size_t workers, const std::function<HeaderOutcome(const std::filesystem::path&)>& read_head = {},
    std::atomic<bool>* stop = nullptr);

// The scan as the workspace loads run it, with availability taken from the loaded game data.
RunDirectoryScan directory_scan_runner();

}  // namespace quillhaven::task::directory_scan
