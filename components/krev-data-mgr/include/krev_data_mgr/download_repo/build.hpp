#pragma once
// The download of published game builds into the local game-data cache: one build (its objects, then
// constants.json, then metadata.toml, then the builds.toml entry), and a batch of builds with one progress
// count for the whole batch. Both block the calling thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krev_core/error_report.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/download_repo/client.hpp"
#include "krev_data_mgr/download_repo/objects.hpp"
#include "krev_data_mgr/download_repo/plan.hpp"
#include "krev_data_mgr/http.hpp"

namespace krev_data_mgr::download_repo {

// (objects stored, objects to fetch) of one build; called from the download's own thread only.
using BuildProgress = std::function<void(std::size_t done, std::size_t total)>;

// Downloads `build` (or, with `version`, the nearest published build of that version) into `cache_root`
// and returns the number of the build it took. A folder whose metadata.toml is a regular file is complete
// and only recorded, unless `force`. The build's files are fetched into a staging folder beside the build
// folders, which takes the build folder's place only once complete: a forced download (an update or
// repair) that fails leaves the cached build as it was. Objects in the store that do not hash to their name
// are removed and fetched again. `options.max_body`, when set, also caps each object. Waits until the
// start-up maintenance has finished and holds the cache's shared lock while it writes.
[[nodiscard]] std::expected<std::uint32_t, krev_core::ErrorReport> download_build(
    const http::ClientHandle& client, std::string_view raw_base, const std::filesystem::path& cache_root,
    std::uint32_t build, std::optional<std::string_view> version, bool force, const BuildProgress& progress,
    const GetOptions& options = {});

// Creates the folders above `path`, then replaces it durably (temporary sibling, fsync, rename).
[[nodiscard]] std::expected<void, krev_core::ErrorReport> write_file_with_parents(const std::filesystem::path& path,
                                                                                  std::string_view bytes);

// Adds or replaces `entry` in `cache_root`/builds.toml through the serialised index writer.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> record_build_entry(const std::filesystem::path& cache_root,
                                                                             const BuildEntry& entry);

// (objects done, objects in the batch) over all builds of a batch.
using BatchProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

using BuildResult = std::expected<std::uint32_t, krev_core::ErrorReport>;

// Downloads each request in turn; result i is request i's fetched build or its error. The total shown never
// drops below the plan's count of objects still missing, and `done` keeps counting across builds.
std::vector<BuildResult> download_builds(const http::ClientHandle& client, std::string_view raw_base,
                                         const std::filesystem::path& cache_root,
                                         const std::vector<BuildRequest>& builds, bool force,
                                         const BatchProgress& on_progress, const GetOptions& options = {});

// The progress relay of one build in a batch: adds the objects of the builds already done and keeps the
// shown total at least the batch's planned total.
class BatchRelay {
 public:
  BatchRelay(std::optional<std::uint64_t> overall_total, const BatchProgress& on_progress)
      : overall_total_(overall_total), on_progress_(on_progress) {}

  void start_build() { last_total_ = 0; }
  void report(std::uint64_t done, std::uint64_t total);
  // Attributes the objects the build last reported to the builds done, whether it succeeded or not.
  void finish_build() { offset_ += last_total_; }

 private:
  std::optional<std::uint64_t> overall_total_;
  const BatchProgress& on_progress_;
  std::uint64_t offset_ = 0;
  std::uint64_t last_total_ = 0;
};

}  // namespace krev_data_mgr::download_repo
