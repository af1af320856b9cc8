#pragma once
// Upkeep of the game-data cache folder: bringing caches of older layouts to the current one (a store named
// vfs_common, builds kept as plain files under <build>/vfs), sweeping store objects no build names,
// deleting old builds on request, and the folder's statistics. No call keeps state; each reads the folders
// afresh. Warnings go to "krev_data_mgr::dump".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "krev_core/error_report.hpp"
#include "krev_data_mgr/builds.hpp"

namespace krev_data_mgr::dump {

// A folder holds a complete dumped build: its metadata.toml is a regular file (a link to one counts).
// A folder of that name, a dangling link or any error does not.
bool holds_dumped_build(const std::filesystem::path& build_folder);
// holds_dumped_build of <cache_root>/<version>_<build>.
bool is_dumped_build_dir(const std::filesystem::path& cache_root, std::string_view version, std::uint32_t build);

// The build number of a build folder's name: the text after its last "_", an optional "+" and decimal
// digits that fit 32 bits. None for a name that is not UTF-8, has no "_" or another tail.
std::optional<std::uint32_t> build_number_of_folder(std::string_view name);

// Bytes of every file below `folder`; links add nothing and are not followed; unreadable parts add 0.
std::uint64_t folder_size(const std::filesystem::path& folder);

struct CacheStats {
  std::uint64_t total_bytes = 0;  // the whole cache folder
  std::uint64_t builds = 0;       // entries directly in it that hold a dumped build
  bool operator==(const CacheStats&) const = default;
};
CacheStats game_data_cache_stats(const std::filesystem::path& cache_root);
// The settings tab's name for the same measure.
inline CacheStats game_data_cache_usage(const std::filesystem::path& cache_root) {
  return game_data_cache_stats(cache_root);
}

// Puts a link to the object of `hash` at <base>/<name>, replacing the file there. `name` must be a safe
// relative key and no folder between `base` and it may be a link, so the link never lands outside `base`.
// Failures are logged.
void relink_file(const std::filesystem::path& cas_root, const std::filesystem::path& base, std::string_view name,
                 std::string_view hash);

// Moves or merges <cache_root>/vfs_common into <cache_root>/common and relinks materialized builds into
// it. False when there is no vfs_common.
[[nodiscard]] std::expected<bool, krev_core::ErrorReport> rename_legacy_store(const std::filesystem::path& cache_root);

// The steps of a migration that tests replace to make it fail part-way.
struct MigrationSeams {
  std::function<std::expected<std::string, krev_core::ErrorReport>(const std::filesystem::path&)> read_file;
  // Replaces the plain file `file` by a link to the stored object of `hash`.
  std::function<std::expected<void, krev_core::ErrorReport>(const std::filesystem::path& cas_root,
                                                            std::string_view hash, const std::filesystem::path& file)>
      link_file;
  std::function<std::expected<void, krev_core::ErrorReport>(
      const std::filesystem::path& build_dir, const std::filesystem::path& cas_root, BuildMetadata& metadata)>
      refresh_derived;

  // Whole-file reads, an atomic swap through a link made beside the file, refresh_derived_files.
  static MigrationSeams real();
};

// Moves builds of the plain-file layout into the store and returns how many moved. Every file of a build is
// stored and its metadata saved before any file becomes a link, so a build that fails part-way keeps all its
// files. Holds the cache lock shared.
[[nodiscard]] std::expected<std::uint64_t, krev_core::ErrorReport> migrate_builds_to_cas(
    const std::filesystem::path& cache_root, const MigrationSeams& seams = MigrationSeams::real());

// Removes the store objects that no build's metadata names and returns how many went; stops before removing
// anything when a metadata.toml cannot be read. Holds the cache lock exclusive, so it never runs beside a
// dump or download of any program; call it only from a background thread.
[[nodiscard]] std::expected<std::uint64_t, krev_core::ErrorReport> collect_orphaned_objects(
    const std::filesystem::path& cache_root);

// Deletes every dumped build folder but the one with the highest build number (of equal numbers the one
// listed last) and removes their entries from builds.toml; folders without a build number stay. Links are
// removed as links. Returns the number of folders deleted.
std::uint64_t delete_old_builds(const std::filesystem::path& cache_root);

}  // namespace krev_data_mgr::dump
