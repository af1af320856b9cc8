#pragma once
// Checks of the cached builds against the data repository: the validation (is each build published, does
// its metadata match, is every object it needs present and intact) and the cheaper update check (does the
// published metadata differ). Both only read the cache; they block the calling thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "krev_core/error_report.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/download_repo/client.hpp"
#include "krev_data_mgr/http.hpp"

namespace krev_data_mgr::download_repo {

// Counts are per reference: two paths naming one corrupt object count 2.
struct BuildIssues {
  std::uint64_t missing_objects = 0;
  std::uint64_t corrupt_objects = 0;
  bool stale_metadata = false;
  bool operator==(const BuildIssues&) const = default;
};

struct ValidationOutcome {
  struct Clean {
    bool operator==(const Clean&) const = default;
  };
  // Not in the published index, or the repository has no metadata.toml for it.
  struct MissingFromRemote {
    bool operator==(const MissingFromRemote&) const = default;
  };
  struct NeedsRepair {
    BuildIssues issues;
    bool operator==(const NeedsRepair&) const = default;
  };
  std::variant<Clean, MissingFromRemote, NeedsRepair> value;
  bool operator==(const ValidationOutcome&) const = default;
};

struct BuildValidation {
  std::uint32_t build = 0;  // of the local index entry
  std::string version;
  ValidationOutcome outcome;
  bool operator==(const BuildValidation&) const = default;
};

// The repository tip (reported only) and one record per validated build, in local index order.
struct CacheValidation {
  std::string tip;
  std::vector<BuildValidation> builds;
};

// (builds done, builds selected); the application's sink drops events nobody receives any more.
using ValidationProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

using HashSet = std::set<std::string, std::less<>>;

// Validates every local index entry whose folder holds a metadata.toml. Each object present is read and
// hashed at most once per run, however many builds name it. Nothing is written, repaired or deleted.
[[nodiscard]] std::expected<CacheValidation, krev_core::ErrorReport> validate_cached_builds(
    const DataRepository& repository, const std::filesystem::path& cache_root, const http::ClientHandle& client,
    const ValidationProgress& progress, const GetOptions& options = {});

// Compares the local metadata of `build_dir` with `published` and checks the objects `published` names.
// With the published file's text, a local file of the same bytes is taken as equal without being parsed.
BuildIssues check_cached_build(const std::filesystem::path& cas_root, const std::filesystem::path& build_dir,
                               const BuildMetadata& published, HashSet& verified, HashSet& corrupt,
                               HashSet& corrupt_in_build, std::optional<std::string_view> published_text = {});

// For each path -> hash row in path order: known hashes are not read again; an unreadable object counts as
// missing each time it is named.
void verify_referenced_objects(const std::filesystem::path& cas_root, const std::map<std::string, std::string>& map,
                               BuildIssues& issues, HashSet& verified, HashSet& corrupt, HashSet& corrupt_in_build);

// One ERROR line naming the build's distinct corrupt hashes; nothing when there are none.
void log_corrupt_objects(const BuildEntry& entry, const HashSet& corrupt_in_build);

struct BuildUpdateStatus {
  std::uint32_t build = 0;  // of the local index entry
  std::string version;
  bool operator==(const BuildUpdateStatus&) const = default;
};

struct CacheUpdateCheck {
  std::string tip;
  std::vector<BuildUpdateStatus> builds;  // local index order; empty: nothing newer is published
};

// Lists the cached builds whose published `files` or `derived` differ from the local ones. With `known_tip`
// equal to the repository's tip the answer costs that one request.
[[nodiscard]] std::expected<CacheUpdateCheck, krev_core::ErrorReport> check_cached_builds_for_updates(
    std::optional<std::string_view> known_tip, const DataRepository& repository,
    const std::filesystem::path& cache_root, const http::ClientHandle& client, const GetOptions& options = {});

}  // namespace krev_data_mgr::download_repo
