#include "krev_data_mgr/download_repo/build.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "krev_core/logging.hpp"
#include "krev_core/replace_file.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/dump/cache_lock.hpp"
#include "krev_data_mgr/dump/maintenance.hpp"

namespace krev_data_mgr::download_repo {

namespace fs = std::filesystem;

namespace {

auto repo_log() { return krev_core::logging::get("krev_data_mgr::download_repo"); }

krev_core::ErrorReport fs_error(const std::error_code& error, std::string context) {
  return krev_core::ErrorReport::from(error, error.message()).context(std::move(context));
}

// The hashes the build needs that the store lacks, ascending. An object that does not hash to its name is
// removed by the check, so it is fetched again instead of being taken as present for ever.
std::vector<std::string> missing_hashes(const fs::path& cas_root, const BuildMetadata& metadata) {
  const auto referenced = metadata.referenced_hashes();
  std::vector<std::string> hashes(referenced.begin(), referenced.end());
  std::ranges::sort(hashes);
  return objects_to_fetch(cas_root, hashes);
}

ObjectDownloadOptions object_options(const GetOptions& options) {
  ObjectDownloadOptions object;
  object.stop = options.stop;
  object.sleeper = options.sleeper;
  // A caller's cap on answers bounds each object too.
  if (options.max_body) object.max_object_bytes = *options.max_body;
  return object;
}

// A folder beside the build folders that the download fills; removed with what it holds unless it was
// swapped in. Its dot name is never a build folder's.
class StagingFolder {
 public:
  StagingFolder(const fs::path& cache_root, std::string_view dir, std::string_view kind) {
    static std::atomic<std::uint64_t> counter{0};
    path_ = cache_root / fmt::format(".{}.{}.{}.{}", dir, static_cast<long>(::getpid()), counter.fetch_add(1), kind);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  // Leaves the folder where it is.
  void keep() { path_.clear(); }

 private:
  fs::path path_;
};

// Puts the complete `staged` folder in the place of `build_dir`. A build already there is exchanged in one
// step where the file system can, so readers find the old build or the new one; otherwise it is moved
// aside first and moved back when the new one cannot take its place.
std::expected<void, krev_core::ErrorReport> swap_in(const fs::path& staged, const fs::path& build_dir,
                                                    const fs::path& cache_root, std::string_view dir, bool replacing) {
  const auto failed = [&](int code) {
    return std::unexpected(fs_error(std::error_code(code, std::generic_category()),
                                    fmt::format("failed to move the downloaded build into {}", build_dir.string())));
  };
  if (!replacing) {
    if (::rename(staged.c_str(), build_dir.c_str()) != 0) return failed(errno);
    return {};
  }
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, build_dir.c_str(), RENAME_EXCHANGE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return failed(errno);
  StagingFolder aside(cache_root, dir, "replaced");
  if (::rename(build_dir.c_str(), aside.path().c_str()) != 0) return failed(errno);
  if (::rename(staged.c_str(), build_dir.c_str()) != 0) {
    const int code = errno;
    if (::rename(aside.path().c_str(), build_dir.c_str()) != 0) {
      repo_log()->error("could not put the previous build back from {}: {}", aside.path().string(),
                        std::error_code(errno, std::generic_category()).message());
      aside.keep();
    }
    return failed(code);
  }
  return {};
}

std::expected<std::uint32_t, krev_core::ErrorReport> download_locked(
    const http::ClientHandle& client, std::string_view raw_base, const fs::path& cache_root, const BuildEntry& entry,
    bool force, const BuildProgress& progress, const GetOptions& options) {
  const auto cas_root = cache_root / "common";
  const auto build_dir = cache_root / fs::path(entry.dir);

  // Only a regular metadata.toml marks a finished build: a folder of that name, or nothing, is a leftover
  // that is cleared and downloaded again.
  const bool complete = dump::holds_dumped_build(build_dir);
  if (!force && complete) {
    if (auto recorded = record_build_entry(cache_root, entry); !recorded) return std::unexpected(recorded.error());
    return entry.build;
  }

  std::error_code error;
  if (!complete && fs::exists(fs::symlink_status(build_dir, error))) {
    fs::remove_all(build_dir, error);
    if (error)
      return std::unexpected(
          fs_error(error, fmt::format("failed to clear download directory at {}", build_dir.string())));
  }

  // An update or repair must not lose the build it replaces: everything is fetched into a folder of its
  // own, and that folder takes the build's place only once it is complete.
  const StagingFolder staging(cache_root, entry.dir, "download");
  auto fetched = [&]() -> std::expected<void, krev_core::ErrorReport> {
    const auto metadata_url = build_file_url(raw_base, entry.dir, "metadata.toml");
    const auto constants_url = build_file_url(raw_base, entry.dir, "constants.json");
    if (!metadata_url || !constants_url)
      return std::unexpected(krev_core::ErrorReport(fmt::format("no game data published for build {}", entry.build)));

    // The build's own files are read whole; the client's default cap is meant for small answers.
    GetOptions capped = options;
    if (!capped.max_body) capped.max_body = MAX_METADATA_BYTES;
    auto text = fetch_repo_file(client, *metadata_url, capped);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text)
      return std::unexpected(krev_core::ErrorReport(fmt::format("remote metadata.toml not found for {}", entry.dir)));
    // Parsing checks every key is a safe relative path, so nothing this metadata names can leave the cache.
    auto metadata = BuildMetadata::parse(**text);
    if (!metadata)
      return std::unexpected(krev_core::ErrorReport::from(metadata.error(), metadata.error().to_string())
                                 .context("failed to parse remote metadata.toml"));

    const auto hashes = missing_hashes(cas_root, *metadata);
    const BuildProgress report = progress ? progress : [](std::size_t, std::size_t) {};
    if (auto stored = download_objects_parallel(client, std::string(raw_base), cas_root, hashes, entry, *metadata,
                                                report, object_options(options));
        !stored)
      return std::unexpected(std::move(stored.error()));

    auto constants = get_with_retry(client, *constants_url, capped);
    if (!constants) return std::unexpected(std::move(constants.error()));
    if (*constants) {
      if (auto written = write_file_with_parents(staging.path() / "constants.json", **constants); !written)
        return std::unexpected(std::move(written.error()));
    }
    // Stored as downloaded, not re-serialised: the file is the published one byte for byte.
    if (auto written = write_file_with_parents(staging.path() / "metadata.toml", **text); !written)
      return std::unexpected(std::move(written.error()));
    return swap_in(staging.path(), build_dir, cache_root, entry.dir, complete);
  }();
  if (!fetched) {
    if (complete)
      return std::unexpected(std::move(fetched.error())
                                 .context(fmt::format("build {} was not replaced and is kept as it was", entry.build)));
    return std::unexpected(std::move(fetched.error()));
  }
  if (auto recorded = record_build_entry(cache_root, entry); !recorded) return std::unexpected(recorded.error());
  return entry.build;
}

}  // namespace

std::expected<void, krev_core::ErrorReport> write_file_with_parents(const fs::path& path, std::string_view bytes) {
  if (const auto parent = path.parent_path(); !parent.empty()) {
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return std::unexpected(fs_error(error, fmt::format("failed to create {}", parent.string())));
  }
  if (auto replaced = krev_core::replace_file(path, bytes); !replaced)
    return std::unexpected(krev_core::ErrorReport::from(replaced.error(), replaced.error().to_string())
                               .context(fmt::format("failed to write {}", path.string())));
  return {};
}

std::expected<void, krev_core::ErrorReport> record_build_entry(const fs::path& cache_root, const BuildEntry& entry) {
  return record_build(cache_root, entry);
}

std::expected<std::uint32_t, krev_core::ErrorReport> download_build(
    const http::ClientHandle& client, std::string_view raw_base, const fs::path& cache_root, std::uint32_t build,
    std::optional<std::string_view> version, bool force, const BuildProgress& progress, const GetOptions& options) {
  auto index = fetch_remote_builds_index(client, raw_base, options);
  if (!index) return std::unexpected(std::move(index.error()));
  const auto found = index->find(build, version);
  // A folder name that is not one plain name is no entry: it never becomes a path or a URL.
  if (!found || !is_plain_dir_name(found->entry->dir))
    return std::unexpected(krev_core::ErrorReport(fmt::format("no game data published for build {}", build)));
  const BuildEntry entry = *found->entry;
  if (!found->exact)
    repo_log()->info("no exact remote data for build {}; downloading {} (build {})", build, entry.version, entry.build);

  // The start-up sweep must not run between an object being stored and the build being recorded.
  maintenance_finished().wait();
  auto lock = CacheLock::acquire(cache_root, CacheLockMode::shared);
  if (!lock) return std::unexpected(std::move(lock.error()));
  return download_locked(client, raw_base, cache_root, entry, force, progress, options);
}

void BatchRelay::report(std::uint64_t done, std::uint64_t total) {
  last_total_ = total;
  std::uint64_t shown = total + offset_;
  if (overall_total_ && *overall_total_ > shown) shown = *overall_total_;
  if (on_progress_) on_progress_(done + offset_, shown);
}

std::vector<BuildResult> download_builds(const http::ClientHandle& client, std::string_view raw_base,
                                         const fs::path& cache_root, const std::vector<BuildRequest>& builds,
                                         bool force, const BatchProgress& on_progress, const GetOptions& options) {
  std::optional<std::uint64_t> overall_total;
  if (auto plan = plan_download(client, std::string(raw_base), cache_root / "common", builds, options))
    overall_total = plan->unique_missing_objects;
  else
    repo_log()->warn("could not plan the download total: {}", plan.error().to_string());

  std::vector<BuildResult> results;
  results.reserve(builds.size());
  BatchRelay relay(overall_total, on_progress);
  for (const auto& request : builds) {
    relay.start_build();
    auto result = download_build(
        client, raw_base, cache_root, request.build, request.version, force,
        [&relay](std::size_t done, std::size_t total) { relay.report(done, total); }, options);
    if (result)
      repo_log()->info("downloaded game data for build {}", *result);
    else
      repo_log()->warn("failed to download build {}: {}", request.build, result.error().to_string());
    relay.finish_build();
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace krev_data_mgr::download_repo
