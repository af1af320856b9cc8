/*
 * Compares the local build cache with the published repository, either in depth or just for
 * changed metadata. validate_cached_builds fetches the tip, the index and the published metadata
 * of the cached builds, then reads and hashes the objects this metadata names.
 * check_cached_builds_for_updates returns early when the tip is the known one and otherwise
 * compares tables without reading objects. Both take the local builds from cached_entries and
 * match them to published ones by build number. The verified and corrupt sets are shared by the
 * builds of one validation, so an object that several builds use is hashed once.
 */
#include "krev_data_mgr/download_repo/validate.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "krev_core/file_bytes.hpp"
#include "krev_core/logging.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/dump/maintenance.hpp"

namespace krev_data_mgr::download_repo {

namespace fs = std::filesystem;

namespace {

auto repo_log() { return krev_core::logging::get("krev_data_mgr::download_repo"); }

// The whole object into `buffer` (reused between objects); false when it cannot be opened or read.
bool read_object(const fs::path& path, std::string& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // A folder can be opened for reading too, so the type is checked on the open descriptor;
  // anything but a regular file is a failure.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  buffer.resize(ok ? static_cast<std::size_t>(info.st_size) : 0);
  std::size_t filled = 0;
  while (ok) {
    // Objects never change once named, but a file that grew is still read to its end.
    if (filled == buffer.size()) buffer.resize(buffer.size() + 65536);
    // The end shows as a read of 0 bytes, which a full buffer would also produce, hence the growth
    // above. A 10-byte object fills its buffer, which grows to 65546; the next read gives 0 and
    // the loop ends with `filled` at 10.
    const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  // Cuts the spare room off again, or the padding would be hashed as part of the object.
  buffer.resize(filled);
  return ok;
}

// The published entry of `build`: the first with that number, in the published order.
const BuildEntry* published_entry(const BuildsIndex& published, std::uint32_t build) {
  // The result points into `published`, which has to stay alive and unchanged while it is used.
  // The version plays no part in the match.
  for (const auto& entry : published.builds)
    if (entry.build == build) return &entry;
  return nullptr;
}

// The local entries whose folder is one plain name holding a metadata.toml. Folder names are copied from
// the remote index, so no other text is joined; only a regular file marks a finished build.
std::vector<const BuildEntry*> cached_entries(const fs::path& cache_root, const BuildsIndex& local) {
  // The pointers refer to entries of `local`, so the index must outlive the returned list.
  std::vector<const BuildEntry*> selected;
  for (const auto& entry : local.builds)
    if (is_plain_dir_name(entry.dir) && dump::holds_dumped_build(cache_root / fs::path(entry.dir)))
      selected.push_back(&entry);
  return selected;
}

bool same_tables(const BuildMetadata& local, const BuildMetadata& published) {
  // Only the two path-to-hash tables decide; a difference in another field does not make a local
  // copy stale.
  return local.files == published.files && local.derived == published.derived;
}

// Whether the local metadata.toml of `build_dir` reads and has the published tables. A downloaded build keeps
// the published file byte for byte, so equal text answers without parsing the local copy.
bool local_tables_match(const fs::path& build_dir, const BuildMetadata& published,
                        std::optional<std::string_view> published_text) {
  const auto path = build_dir / "metadata.toml";
  if (published_text) {
    const auto text = krev_core::read_file_text(path);
    // A file that cannot be read settles the matter, but differing text does not: layout or order
    // may differ while the tables are equal, so the copy is then parsed and compared.
    if (!text) return false;
    if (*text == *published_text) return true;
  }
  const auto local = BuildMetadata::load(path);
  return local && same_tables(*local, published);
}

// The published metadata.toml of `entry`'s folder: the text, none when the repository has none (or the
// folder name could never be one), or the request's error.
std::expected<std::optional<std::string>, krev_core::ErrorReport> published_metadata_text(
    const http::ClientHandle& client, std::string_view raw_base, const BuildEntry& entry, const GetOptions& options) {
  const auto url = build_file_url(raw_base, entry.dir, "metadata.toml");
  if (!url) return std::optional<std::string>{};
  GetOptions capped = options;
  // A limit set by the caller is kept; without one, MAX_METADATA_BYTES bounds the body.
  if (!capped.max_body) capped.max_body = MAX_METADATA_BYTES;
  return fetch_repo_file(client, *url, capped);
}

}  // namespace

// Issues are counted by reference, not by object. A damaged object named by three paths adds 3 to
// corrupt_objects, once after hashing and twice through the lookup in `corrupt`, but leaves one
// entry in corrupt_in_build. `verified` and `corrupt` carry over from earlier calls, and a hash
// found in either is not read again.
void verify_referenced_objects(const fs::path& cas_root, const std::map<std::string, std::string>& map,
                               BuildIssues& issues, HashSet& verified, HashSet& corrupt, HashSet& corrupt_in_build) {
  std::string bytes;
  for (const auto& [path, hash] : map) {
    if (verified.contains(hash)) continue;
    if (corrupt.contains(hash)) {
      ++issues.corrupt_objects;
      corrupt_in_build.insert(hash);
      continue;
    }
    // A hash that yields no path counts as missing, just like an object that cannot be read.
    const auto object = CasStore::object_path(cas_root, hash);
    // Unreadable objects are remembered nowhere: each reference reads again.
    if (!object || !read_object(*object, bytes)) {
      ++issues.missing_objects;
      continue;
    }
    if (content_hash(bytes) == hash) {
      verified.insert(hash);
    } else {
      corrupt.insert(hash);
      ++issues.corrupt_objects;
      corrupt_in_build.insert(hash);
    }
  }
}

BuildIssues check_cached_build(const fs::path& cas_root, const fs::path& build_dir, const BuildMetadata& published,
                               HashSet& verified, HashSet& corrupt, HashSet& corrupt_in_build,
                               std::optional<std::string_view> published_text) {
  BuildIssues issues;
  // A stale copy does not end the check: metadata and objects are judged apart, so one result can
  // carry both kinds of issue.
  issues.stale_metadata = !local_tables_match(build_dir, published, published_text);
  // What is checked is what the repository says the build needs, also when the local copy is unreadable.
  verify_referenced_objects(cas_root, published.files, issues, verified, corrupt, corrupt_in_build);
  verify_referenced_objects(cas_root, published.derived, issues, verified, corrupt, corrupt_in_build);
  return issues;
}

void log_corrupt_objects(const BuildEntry& entry, const HashSet& corrupt_in_build) {
  if (corrupt_in_build.empty()) return;
  repo_log()->error("build {} ({}) references {} corrupt content object(s): {}", entry.build, entry.version,
                    corrupt_in_build.size(), fmt::join(corrupt_in_build, ", "));
}

std::expected<CacheValidation, krev_core::ErrorReport> validate_cached_builds(const DataRepository& repository,
                                                                              const fs::path& cache_root,
                                                                              const http::ClientHandle& client,
                                                                              const ValidationProgress& progress,
                                                                              const GetOptions& options) {
  // The tip is taken before the index and the metadata. Should the repository move on in between,
  // the result carries the older tip, and an update check given that tip sees a difference and
  // compares again; a tip taken last could hide the change.
  auto tip = fetch_repository_tip(client, repository.tip_url(), options.stop);
  if (!tip) return std::unexpected(std::move(tip.error()));
  const auto local = BuildsIndex::load(cache_root / "builds.toml");
  const auto raw_base = repository.raw_base();
  auto published = fetch_remote_builds_index(client, raw_base, options);
  if (!published) return std::unexpected(std::move(published.error()));
  const auto cas_root = cache_root / "common";

  const auto selected = cached_entries(cache_root, local);
  const std::uint64_t total = selected.size();
  if (progress) progress(0, total);

  // These two live for the whole run, while corrupt_in_build is made anew for each build, so that
  // a log line names the objects of its own build alone.
  HashSet verified;
  HashSet corrupt;
  CacheValidation result{std::move(*tip), {}};
  result.builds.reserve(selected.size());
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const BuildEntry& entry = *selected[i];
    // Stands when the index has no entry for this build number or the repository has no
    // metadata.toml for it.
    ValidationOutcome outcome{ValidationOutcome::MissingFromRemote{}};
    if (const auto* remote = published_entry(*published, entry.build)) {
      auto text = published_metadata_text(client, raw_base, *remote, options);
      // A failed request ends the whole validation and drops the outcomes gathered so far. So does
      // published metadata that does not parse, which the update check merely logs and skips.
      if (!text) return std::unexpected(std::move(text.error()));
      if (*text) {
        auto metadata = BuildMetadata::parse(**text);
        if (!metadata)
          return std::unexpected(krev_core::ErrorReport::from(metadata.error(), metadata.error().to_string())
                                     .context("failed to parse remote metadata.toml"));
        HashSet corrupt_in_build;
        // The request used the published entry's folder name; the local copy is read under the
        // local entry's own, and the two may differ.
        const auto issues = check_cached_build(cas_root, cache_root / fs::path(entry.dir), *metadata, verified, corrupt,
                                               corrupt_in_build, **text);
        log_corrupt_objects(entry, corrupt_in_build);
        // Clean means equal to a fresh BuildIssues, so the stale flag or a single bad reference is
        // enough for NeedsRepair.
        if (issues == BuildIssues{})
          outcome.value = ValidationOutcome::Clean{};
        else
          outcome.value = ValidationOutcome::NeedsRepair{issues};
      }
    }
    result.builds.push_back({entry.build, entry.version, std::move(outcome)});
    // Builds missing from the remote count as well, so a run that succeeds ends at `total`.
    if (progress) progress(i + 1, total);
  }
  return result;
}

std::expected<CacheUpdateCheck, krev_core::ErrorReport> check_cached_builds_for_updates(
    std::optional<std::string_view> known_tip, const DataRepository& repository, const fs::path& cache_root,
    const http::ClientHandle& client, const GetOptions& options) {
  auto tip = fetch_repository_tip(client, repository.tip_url(), options.stop);
  if (!tip) return std::unexpected(std::move(tip.error()));
  // An unchanged tip ends the check here, before any index is loaded, with an empty list. Without
  // a known tip the comparison runs in full.
  if (known_tip && *known_tip == *tip) return CacheUpdateCheck{std::move(*tip), {}};
  const auto local = BuildsIndex::load(cache_root / "builds.toml");
  const auto raw_base = repository.raw_base();
  auto published = fetch_remote_builds_index(client, raw_base, options);
  if (!published) return std::unexpected(std::move(published.error()));

  CacheUpdateCheck result{std::move(*tip), {}};
  for (const BuildEntry* entry : cached_entries(cache_root, local)) {
    const auto* remote = published_entry(*published, entry->build);
    // A build that is no longer published has nothing to be compared with and is left out of the
    // list.
    if (!remote) continue;
    auto text = published_metadata_text(client, raw_base, *remote, options);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) continue;
    auto metadata = BuildMetadata::parse(**text);
    if (!metadata) {
      repo_log()->warn("could not parse remote metadata for build {}: {}", entry->build, metadata.error().to_string());
      continue;
    }
    // Compares the tables alone; missing or damaged objects are left to validate_cached_builds.
    if (!local_tables_match(cache_root / fs::path(entry->dir), *metadata, **text))
      result.builds.push_back({entry->build, entry->version});
  }
  return result;
}

}  // namespace krev_data_mgr::download_repo
