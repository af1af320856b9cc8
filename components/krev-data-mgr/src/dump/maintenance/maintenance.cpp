/*
 * Keeps the dump cache in order: moves old builds into the shared content store under "common",
 * merges the older "vfs_common" store into it, sweeps unreferenced objects, and deletes all but
 * the newest build. Each build's metadata.toml names the objects it needs, and the sweep trusts
 * these tables, so objects must be recorded before links replace files. Code that adds or moves
 * objects holds the cache lock shared and the sweep holds it exclusive. Links met while walking
 * are mostly skipped, so work stays inside the cache folder.
 */
#include "krev_data_mgr/dump/maintenance.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "krev_core/file_bytes.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/dump/cache_lock.hpp"
#include "krev_data_mgr/dump/derived.hpp"

namespace krev_data_mgr::dump {

namespace {

namespace fs = std::filesystem;

std::shared_ptr<spdlog::logger> dump_log() { return krev_core::logging::get("krev_data_mgr::dump"); }

krev_core::ErrorReport io_error(const std::error_code& error, std::string note) {
  return krev_core::ErrorReport(error.message()).context(std::move(note));
}

// A failed check counts as a link: callers skip links, so an entry that cannot be examined is left
// alone.
bool is_link(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.is_symlink(error) || error;
}

// A real folder, not a link to one.
bool is_plain_folder(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::directory && !error;
}

// The direct entries of a folder; entries whose reading fails are skipped.
std::expected<std::vector<fs::directory_entry>, std::error_code> list(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return std::unexpected(error);
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    entries.push_back(*it);
  }
  return entries;
}

// Objects named by links under a build's vfs folder: a build moved part-way by an earlier version of the
// program has links in place of files but nothing in `files`, and the sweep must not take their objects.
void add_link_targets(const fs::path& vfs, std::unordered_set<std::string>& live) {
  std::error_code error;
  // The iterator does not descend through links to folders by default, so the walk stays below
  // `vfs`.
  fs::recursive_directory_iterator it(vfs, error);
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    if (!is_link(*it)) continue;
    std::error_code read_error;
    const fs::path target = fs::read_symlink(it->path(), read_error);
    if (read_error) continue;
    // The store splits a hash into folder and file name, so a target ending in "ab/cd12" is joined
    // to "abcd12". Targets that do not form a content hash are then dropped.
    std::string hash = target.parent_path().filename().string() + target.filename().string();
    if (is_content_hash(hash)) live.insert(std::move(hash));
  }
}

std::expected<std::string, krev_core::ErrorReport> read_whole_file(const fs::path& file) {
  auto text = krev_core::read_file_text(file);
  if (!text) return std::unexpected(io_error(text.error(), fmt::format("Failed to read {}", file.string())));
  return std::move(*text);
}

// The link is made beside the file and renamed over it, so the name never goes missing.
std::expected<void, krev_core::ErrorReport> swap_for_link(const fs::path& cas_root, std::string_view hash,
                                                          const fs::path& file) {
  // Staying in the same folder keeps the rename within one file system, where it replaces the old
  // file in one step. If the rename fails, the temporary link is removed and the original file is
  // still in place.
  fs::path temporary = file;
  temporary += ".qh-link";
  if (auto made = CasStore::materialize(cas_root, hash, temporary); !made) return made;
  std::error_code error;
  fs::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected(io_error(error, fmt::format("Failed to replace {} by a link", file.string())));
  }
  return {};
}

// Its path below `vfs` as a files key: "/"-separated, invalid UTF-8 replaced.
std::string key_below(const fs::path& vfs, const fs::path& file) {
  // With `vfs` as "b/vfs" and the file "b/vfs/gui/a.xml" the key is "gui/a.xml". The relative path
  // is worked out from the names alone, so no link is resolved.
  std::string key;
  for (const auto& part : file.lexically_relative(vfs)) {
    if (!key.empty()) key += '/';
    key += krev_core::utf8_lossy(part.native());
  }
  return key;
}

using FoundFiles = std::vector<std::pair<std::string, fs::path>>;

// Stores every plain file under <build>/vfs and fills `metadata`; nothing on disk changes but the store.
std::expected<FoundFiles, krev_core::ErrorReport> migrate_build(const fs::path& build_dir, const fs::path& cas_root,
                                                                BuildMetadata& metadata, const MigrationSeams& seams) {
  // Works in three passes: collect the files, check that the keys are unique, then store and
  // record. The returned list pairs each key with its real path, because a key with replaced
  // characters could not be turned back into the file's name.
  const fs::path vfs = build_dir / "vfs";
  FoundFiles found;
  std::vector<fs::path> stack{vfs};
  while (!stack.empty()) {
    const fs::path folder = std::move(stack.back());
    stack.pop_back();
    auto entries = list(folder);
    if (!entries) return std::unexpected(io_error(entries.error(), fmt::format("Failed to read {}", folder.string())));
    for (const auto& entry : *entries) {
      // Links are neither followed nor recorded, so `found` holds no path reached through one.
      if (is_link(entry)) continue;
      std::error_code error;
      if (entry.is_directory(error)) {
        stack.push_back(entry.path());
        continue;
      }
      std::string key = key_below(vfs, entry.path());
      // One unusable name fails the whole build. Leaving the file out instead would give metadata
      // that silently lacks it.
      if (!is_safe_relative_key(key))
        return std::unexpected(krev_core::ErrorReport(fmt::format("unsupported file name {}", entry.path().string())));
      found.emplace_back(std::move(key), entry.path());
    }
  }

  // Two names that read as the same key would leave one file linked to the other's content.
  std::unordered_set<std::string_view> keys;
  for (const auto& [key, file] : found)
    if (!keys.insert(key).second)
      return std::unexpected(krev_core::ErrorReport(fmt::format("two files read as the name {}", key)));

  // Everything is stored and recorded before the first file becomes a link.
  for (const auto& [key, file] : found) {
    auto bytes = seams.read_file(file);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto hash = CasStore::put(cas_root, *bytes);
    if (!hash) return std::unexpected(std::move(hash.error()));
    metadata.files.insert_or_assign(key, std::move(*hash));
  }
  // Derived files are stored without links here; they are linked once the metadata is saved.
  metadata.materialized = false;
  // With the flag down, DerivedRecorder stores and records but does not touch the build folder. If
  // this fails the flag stays false, which does no harm because the caller discards the metadata.
  if (auto refreshed = seams.refresh_derived(build_dir, cas_root, metadata); !refreshed)
    return std::unexpected(std::move(refreshed.error()));
  metadata.materialized = true;
  return found;
}

// Must run after the metadata is saved. A failed link is only logged: the link step leaves the
// plain file where it was, and the store has the same bytes.
void link_migrated_build(const fs::path& build_dir, const fs::path& cas_root, const BuildMetadata& metadata,
                         const FoundFiles& files, const MigrationSeams& seams) {
  for (const auto& [key, file] : files) {
    const auto hash = metadata.files.find(key);
    if (hash == metadata.files.end()) continue;
    if (auto linked = seams.link_file(cas_root, hash->second, file); !linked)
      dump_log()->warn("failed to relink {}: {}", file.string(), linked.error().to_string());
  }
  for (const auto& [name, hash] : metadata.derived) relink_file(cas_root, build_dir, name, hash);
}

}  // namespace

// The check follows links, so a build folder or a metadata.toml reached through a link counts too;
// delete_old_builds and the statistics share this view.
bool holds_dumped_build(const fs::path& build_folder) {
  std::error_code error;
  const auto status = fs::status(build_folder / "metadata.toml", error);
  return !error && status.type() == fs::file_type::regular;
}

// Version "1.2" and build 34 are looked up as the folder "1.2_34".
bool is_dumped_build_dir(const fs::path& cache_root, std::string_view version, std::uint32_t build) {
  const std::string folder = fmt::format("{}_{}", version, build);
  // The version comes from outside; it must not make the folder name a path.
  if (!is_plain_dir_name(folder)) return false;
  return holds_dumped_build(cache_root / folder);
}

// Takes the digits after the last underscore: "1.2_34" gives 34 and "a_5_6" gives 6. Names without
// an underscore, or with anything but digits after it, give no number.
std::optional<std::uint32_t> build_number_of_folder(std::string_view name) {
  if (!krev_core::is_valid_utf8(name)) return std::nullopt;
  const auto cut = name.rfind('_');
  if (cut == std::string_view::npos) return std::nullopt;
  std::string_view digits = name.substr(cut + 1);
  // One plus sign is accepted, so "1.2_+34" also gives 34 while "1.2_++34" is refused. It is
  // removed by hand because from_chars does not take a leading plus.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Catches values too large for 32 bits, such as 4294967296, which pass the digit check.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A best-effort sum: an unreadable folder or file adds nothing, and links are not counted, so an
// object reached through links from many builds is not added once per link.
std::uint64_t folder_size(const fs::path& folder) {
  auto entries = list(folder);
  if (!entries) return 0;
  std::uint64_t total = 0;
  for (const auto& entry : *entries) {
    if (is_link(entry)) continue;
    std::error_code error;
    if (entry.is_directory(error)) {
      total += folder_size(entry.path());
      continue;
    }
    const auto size = entry.file_size(error);
    if (!error) total += size;
  }
  return total;
}

// The total covers everything below the cache root, store included, while the build count takes
// only direct entries that hold a metadata.toml.
CacheStats game_data_cache_stats(const fs::path& cache_root) {
  CacheStats stats;
  stats.total_bytes = folder_size(cache_root);
  if (auto entries = list(cache_root))
    stats.builds = static_cast<std::uint64_t>(std::ranges::count_if(
        *entries, [](const fs::directory_entry& entry) { return holds_dumped_build(entry.path()); }));
  return stats;
}

// Puts a fresh link to the object `hash` at `name` below `base`. Failures are logged and not
// returned, so callers going through a whole table carry on with the next entry.
void relink_file(const fs::path& cas_root, const fs::path& base, std::string_view name, std::string_view hash) {
  if (!is_safe_relative_key(name)) {
    dump_log()->warn("failed to relink {}/{}: not a safe relative path", base.string(), name);
    return;
  }
  // Walks the name part by part and checks each folder before going below it. For "a/b/c.txt" it
  // checks base/a before adding "b" and base/a/b before adding "c.txt". `base` itself is not
  // checked, so callers must make sure of it.
  fs::path destination = base;
  bool first = true;
  for (std::string_view rest = name; !rest.empty();) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    // A folder on the way that is a link could lead out of `base`.
    if (!first) {
      std::error_code error;
      if (fs::is_symlink(fs::symlink_status(destination, error))) {
        dump_log()->warn("failed to relink {}: {} is a link", (base / fs::path(name)).string(), destination.string());
        return;
      }
    }
    first = false;
    destination /= fs::path(part);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  std::error_code ignored;
  const auto status = fs::symlink_status(destination, ignored);
  // An old file or link makes way for the new link. A folder is left standing, since remove would
  // delete it if it were empty.
  if (!fs::is_directory(status)) fs::remove(destination, ignored);
  if (auto made = CasStore::materialize(cas_root, hash, destination); !made)
    dump_log()->warn("failed to relink {}: {}", destination.string(), made.error().to_string());
}

// Returns false if there is no legacy store. Otherwise it moves the objects, points the builds'
// links at the new place, and removes what is left of the old store last.
std::expected<bool, krev_core::ErrorReport> rename_legacy_store(const fs::path& cache_root) {
  const fs::path legacy = cache_root / "vfs_common";
  const fs::path cas_root = cache_root / "common";
  std::error_code error;
  if (!fs::exists(fs::status(legacy, error))) return false;

  // Shared mode keeps the exclusive sweep away while objects change place, yet lets other shared
  // holders work.
  auto lock = CacheLock::acquire(cache_root, CacheLockMode::shared);
  if (!lock) return std::unexpected(std::move(lock.error()));

  if (!fs::exists(fs::status(cas_root, error))) {
    fs::rename(legacy, cas_root, error);
    if (error)
      return std::unexpected(
          io_error(error, fmt::format("failed to rename {} to {}", legacy.string(), cas_root.string())));
  } else {
    // Both stores exist, so objects are merged one by one. An error here returns with the legacy
    // folder still present, so a later call enters this branch again and handles what remains.
    auto shards = list(legacy);
    if (!shards) return std::unexpected(io_error(shards.error(), fmt::format("Failed to read {}", legacy.string())));
    for (const auto& shard : *shards) {
      if (is_link(shard) || !shard.is_directory(error)) continue;
      auto objects = list(shard.path());
      if (!objects)
        return std::unexpected(io_error(objects.error(), fmt::format("Failed to read {}", shard.path().string())));
      for (const auto& object : *objects) {
        if (is_link(object) || object.is_directory(error)) continue;
        const fs::path dest = cas_root / shard.path().filename() / object.path().filename();
        // Objects are named by their content hash, so the same shard and file name in both stores
        // means the same bytes and the legacy copy can go.
        if (fs::exists(fs::status(dest, error))) {
          fs::remove(object.path(), error);
          if (error)
            return std::unexpected(io_error(error, fmt::format("Failed to remove {}", object.path().string())));
          continue;
        }
        fs::create_directories(dest.parent_path(), error);
        if (error)
          return std::unexpected(io_error(error, fmt::format("Failed to create {}", dest.parent_path().string())));
        fs::rename(object.path(), dest, error);
        if (error) {
          // A rename can fail where a copy works, for instance across file systems. The source is
          // removed only after the copy succeeded.
          fs::copy_file(object.path(), dest, error);
          if (error) return std::unexpected(io_error(error, fmt::format("Failed to copy {}", object.path().string())));
          fs::remove(object.path(), error);
          if (error)
            return std::unexpected(io_error(error, fmt::format("Failed to remove {}", object.path().string())));
        }
      }
    }
  }

  // Links made earlier name the legacy folder in their targets, so both tables of each build are
  // linked anew, even if the store was renamed as a whole.
  auto builds = list(cache_root);
  if (!builds) return std::unexpected(io_error(builds.error(), fmt::format("Failed to read {}", cache_root.string())));
  for (const auto& build : *builds) {
    // A link in the cache folder is not one of our build folders; relinking through it could write anywhere.
    if (is_link(build)) continue;
    auto metadata = BuildMetadata::load(build.path() / "metadata.toml");
    if (!metadata) continue;
    const fs::path vfs = build.path() / "vfs";
    // A build that is not materialized and has no vfs folder of its own has no links to mend. One
    // that does have the folder is linked here and marked as materialized further down.
    if (!metadata->materialized && !is_plain_folder(vfs)) continue;
    // With a linked vfs folder only the files below it are left out; the derived files sit
    // directly under the build folder and are still relinked.
    if (fs::is_symlink(fs::symlink_status(vfs, error))) {
      dump_log()->warn("failed to relink {}: the folder is a link", vfs.string());
    } else {
      for (const auto& [key, hash] : metadata->files) relink_file(cas_root, vfs, key, hash);
    }
    for (const auto& [name, hash] : metadata->derived) relink_file(cas_root, build.path(), name, hash);
    if (!metadata->materialized) {
      metadata->materialized = true;
      if (auto saved = metadata->save(build.path() / "metadata.toml"); !saved)
        return std::unexpected(std::move(saved.error()));
    }
  }

  // After a rename of the whole store the name is already gone; after a merge, the emptied shards
  // and anything skipped are removed here.
  if (fs::exists(fs::symlink_status(legacy, error))) {
    fs::remove_all(legacy, error);
    if (error)
      return std::unexpected(io_error(error, fmt::format("failed to remove emptied legacy store {}", legacy.string())));
  }
  return true;
}

// The migration reaches these three steps only through the seams, so replacing one changes that
// step and leaves the order of the rest. The lambda is needed because refresh_derived_files takes
// a fourth parameter, which is left to its default here.
MigrationSeams MigrationSeams::real() {
  MigrationSeams seams;
  seams.read_file = read_whole_file;
  seams.link_file = swap_for_link;
  seams.refresh_derived = [](const fs::path& build_dir, const fs::path& cas_root, BuildMetadata& metadata) {
    return refresh_derived_files(build_dir, cas_root, metadata);
  };
  return seams;
}

// Each build goes through three stages: store the content, save the metadata, then swap files for
// links. The result counts the builds that got through all three, even if single links failed.
std::expected<std::uint64_t, krev_core::ErrorReport> migrate_builds_to_cas(const fs::path& cache_root,
                                                                           const MigrationSeams& seams) {
  const fs::path cas_root = cache_root / "common";
  auto builds = list(cache_root);
  if (!builds) return std::unexpected(io_error(builds.error(), fmt::format("Failed to read {}", cache_root.string())));
  // Objects stored here are not recorded until the build's metadata is saved: no sweep may run meanwhile.
  std::optional<CacheLock> lock;
  std::uint64_t count = 0;
  for (const auto& build : *builds) {
    if (is_link(build)) continue;
    const fs::path build_dir = build.path();
    auto metadata = BuildMetadata::load(build_dir / "metadata.toml");
    // Recorded `files` mark a build as already moved. Builds without readable metadata or without
    // a real vfs folder are passed over as well.
    if (!metadata || !metadata->files.empty() || !is_plain_folder(build_dir / "vfs")) continue;
    // The lock is taken at the first build that needs work and then kept until the function
    // returns, so a cache with nothing to migrate is not locked.
    if (!lock) {
      auto acquired = CacheLock::acquire(cache_root, CacheLockMode::shared);
      if (!acquired) return std::unexpected(std::move(acquired.error()));
      lock.emplace(std::move(*acquired));
    }
    auto moved = migrate_build(build_dir, cas_root, *metadata, seams);
    // The changed metadata is dropped unsaved and no file has become a link yet, so the build
    // stays usable in its old form. Objects already stored for it are left unrecorded.
    if (!moved) {
      dump_log()->warn("failed to migrate {} to CAS: {}", build_dir.string(), moved.error().to_string());
      continue;
    }
    // Saving comes before linking: an interruption in between leaves plain files plus a complete
    // record. The other way round, links could exist whose objects no metadata names. A failed
    // save ends the run, unlike a failed migration of one build.
    if (auto saved = metadata->save(build_dir / "metadata.toml"); !saved)
      return std::unexpected(std::move(saved.error()));
    link_migrated_build(build_dir, cas_root, *metadata, *moved, seams);
    ++count;
  }
  return count;
}

// Collects the hashes that builds still name and hands them to the store, which drops the rest.
// The caller must not hold the cache lock itself, or the exclusive request would wait for it.
std::expected<std::uint64_t, krev_core::ErrorReport> collect_orphaned_objects(const fs::path& cache_root) {
  const fs::path cas_root = cache_root / "common";
  std::error_code error;
  // Without a store there is nothing to sweep, so the lock is not even taken.
  if (!fs::exists(fs::status(cas_root, error))) return 0;
  auto lock = CacheLock::acquire(cache_root, CacheLockMode::exclusive);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto builds = list(cache_root);
  if (!builds) return std::unexpected(io_error(builds.error(), fmt::format("Failed to read {}", cache_root.string())));
  std::unordered_set<std::string> live;
  for (const auto& build : *builds) {
    const fs::path path = build.path() / "metadata.toml";
    std::error_code exists_error;
    if (!fs::exists(fs::status(path, exists_error))) continue;
    auto metadata = BuildMetadata::load(path);
    // Skipping this build would make its objects look unreferenced, so one unreadable file stops
    // the sweep before anything is removed.
    if (!metadata)
      return std::unexpected(
          krev_core::ErrorReport(fmt::format("unreadable metadata at {}; aborting GC", path.string())));
    // The loaded hashes are moved into the set: the sweep's cost should be the store's walk, not copies.
    live.reserve(live.size() + metadata->files.size() + metadata->derived.size());
    // Only the hashes are moved out; the entries stay in the tables, so the `files.empty()` test
    // below still gives the right answer.
    for (auto* table : {&metadata->files, &metadata->derived})
      for (auto& [key, hash] : *table) live.insert(std::move(hash));
    if (metadata->files.empty() && is_plain_folder(build.path() / "vfs")) add_link_targets(build.path() / "vfs", live);
  }
  return CasStore::collect_garbage(cas_root, live);
}

// Removes only build folders and their entries in builds.toml. Objects in the store stay until
// collect_orphaned_objects finds that no build names them.
std::uint64_t delete_old_builds(const fs::path& cache_root) {
  std::vector<std::pair<std::uint32_t, fs::path>> builds;
  if (auto entries = list(cache_root)) {
    for (const auto& entry : *entries) {
      if (!holds_dumped_build(entry.path())) continue;
      if (auto number = build_number_of_folder(entry.path().filename().native()))
        builds.emplace_back(*number, entry.path());
    }
  }
  if (builds.size() < 2) return 0;
  // Ordered by build number, not by version text: 12, 10 and 11 become 10, 11, 12, and taking off
  // the last keeps 12. If two folders share the highest number, the one listed later is kept and
  // the other is deleted.
  std::ranges::stable_sort(builds, {}, &std::pair<std::uint32_t, fs::path>::first);
  builds.pop_back();
  std::uint64_t count = 0;
  std::unordered_set<std::string> deleted;
  for (const auto& [number, path] : builds) {
    std::error_code error;
    // remove_all removes a link itself and never descends through one.
    fs::remove_all(path, error);
    if (error) {
      dump_log()->warn("Failed to delete old dump {}: {}", path.string(), error.message());
      continue;
    }
    // Only folders that are really gone are noted, so a build whose removal failed keeps its entry
    // in builds.toml.
    deleted.insert(path.filename().string());
    ++count;
  }
  // The loader must not take a deleted build for an exact match.
  if (!deleted.empty())
    if (auto forgotten = forget_builds(cache_root, deleted); !forgotten)
      dump_log()->warn("Failed to remove deleted dumps from builds.toml: {}", forgotten.error().to_string());
  return count;
}

}  // namespace krev_data_mgr::dump
