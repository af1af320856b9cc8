/*
 * Extracts one game build from its virtual file system into the cache: contents go to the object
 * store under common, and a folder per build gets the metadata.toml that maps game paths to
 * hashes. dump_build keeps a fixed order: locks, removal of a leftover folder, file walk, commit
 * of the stored objects, completeness check, derived files, metadata.toml, and last the index
 * entry. A folder counts as finished by its metadata.toml, so a dump that fails earlier leaves at
 * most a folder that the next run clears away. FileTable and store_subfolder_files fill the path
 * table on the way.
 */
#include "krev_data_mgr/dump/build_dump.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <system_error>
#include <utility>
#include <vector>

#include "dovuzeruro/data/game_vfs.hpp"
#include "krev_core/logging.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/dump/maintenance.hpp"
#include "krev_data_mgr/dump/translations.hpp"

namespace krev_data_mgr::dump {

namespace fs = std::filesystem;
using dovuzeruro::data::VfsError;
using dovuzeruro::data::VirtualPath;

namespace {

constexpr std::string_view kTarget = "krev_data_mgr::dump";

krev_core::ErrorReport io_report(const std::error_code& error, std::string note) {
  return krev_core::ErrorReport(error.message()).context(std::move(note));
}

// Does not follow a link, so a dangling symlink in the folder's place counts as present and gets
// removed. A look that fails counts as absent.
bool entry_present(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error)) && !error;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// The files table as a dump fills it. A walk gives paths mostly in key order, so each goes in with the place
// after the one before as its hint, without a search of the tree.
class FileTable {
 public:
  // Starts with the end as its hint. The map must outlive this object, and the element that next_
  // points to must not be erased; inserts elsewhere leave the iterator valid.
  explicit FileTable(std::map<std::string, std::string>& files) : files_(files), next_(files.end()) {}

  // Leading slashes are dropped from the key, so "/a/b" from a walk and "a/b" from a fixed list
  // are one entry. Storing a path a second time replaces its hash. When the store refuses the
  // bytes, the table is left as it was.
  std::expected<void, krev_core::ErrorReport> store(std::span<const std::uint8_t> bytes, std::string_view path,
                                                    CasWriter& store) {
    auto hash = store.put(std::as_bytes(bytes));
    if (!hash) return std::unexpected(std::move(hash.error()));
    while (path.starts_with('/')) path.remove_prefix(1);
    // After "a/1" the hint is the element behind it, which is just where "a/2" belongs. A wrong
    // hint costs a search but does not change the result.
    next_ = std::next(files_.insert_or_assign(next_, std::string(path), std::move(*hash)));
    return {};
  }

 private:
  std::map<std::string, std::string>& files_;
  std::map<std::string, std::string>::iterator next_;
};

// An open failure is logged with the file's game path and gives nothing. The reader holds the whole content,
// so storing it needs no copy and no read that could fail.
std::optional<dovuzeruro::data::VfsReader> open_game_file(const VirtualPath& file, spdlog::logger& logger) {
  auto reader = file.open_file();
  if (!reader) {
    logger.warn("Failed to open VFS file {}: {}", file.fs_path(), reader.error().to_string());
    return std::nullopt;
  }
  return std::move(*reader);
}

}  // namespace

std::expected<VirtualPath, krev_core::ErrorReport> open_installed_game_vfs(const fs::path& game_dir,
                                                                           std::uint32_t build) {
  return dovuzeruro::data::build_game_vfs(game_dir, build, false);
}

// Version "1.2.3" and build 45 give "1.2.3_45". The build folder, the build's lock and the index
// entry use this name and have to agree on it.
std::string build_folder_name(std::string_view version, std::uint32_t build) {
  return fmt::format("{}_{}", version, build);
}

std::expected<void, krev_core::ErrorReport> store_dump_file(std::span<const std::uint8_t> bytes, std::string_view path,
                                                            CasWriter& store,
                                                            std::map<std::string, std::string>& files) {
  // The table lives for this one call, so its hint is the end of `files`; paths that sort
  // elsewhere are found by an ordinary search.
  return FileTable(files).store(bytes, path, store);
}

// Looks one level down: for each direct subfolder of `folder` it tries the given names, as in
// spaces/<map>/minimap.png. A missing folder gives 0 and no error, so the caller decides whether
// that matters. A file that cannot be opened is skipped, while an error from the store ends the
// call. The result counts files, not subfolders.
std::expected<std::uint64_t, krev_core::ErrorReport> store_subfolder_files(
    const VirtualPath& vfs_root, std::string_view folder, std::span<const std::string_view> names, CasWriter& store,
    std::map<std::string, std::string>& files, DumpProgress* progress) {
  auto logger = krev_core::logging::get(kTarget);
  auto base = vfs_root.join(folder);
  if (!base) return 0;
  auto entries = base->read_dir();
  if (!entries) return 0;
  std::uint64_t count = 0;
  FileTable table(files);
  for (const auto& entry : *entries) {
    auto metadata = entry.metadata();
    // Plain files beside the subfolders are passed over, as are entries whose metadata cannot be
    // read.
    if (!metadata || metadata->is_file()) continue;
    for (const std::string_view name : names) {
      auto file = entry.join(name);
      if (!file) continue;
      auto exists = file->exists();
      if (!exists || !*exists) continue;
      auto reader = open_game_file(*file, *logger);
      if (!reader) continue;
      if (auto stored = table.store(reader->content().span(), file->fs_path(), store); !stored)
        return std::unexpected(std::move(stored.error()));
      if (progress != nullptr) progress->add_one();
      ++count;
    }
  }
  return count;
}

std::expected<void, krev_core::ErrorReport> dump_build(const fs::path& game_dir, std::uint32_t build,
                                                       std::string_view version, const fs::path& cache_root,
                                                       DumpProgress* progress, bool skip_if_dumped,
                                                       const DumpServices& services) {
  auto logger = krev_core::logging::get(kTarget);
  const std::string folder_name = build_folder_name(version, build);
  // The version text is used verbatim in the folder name; it must not turn that name into a path.
  if (!is_plain_dir_name(folder_name))
    return std::unexpected(krev_core::ErrorReport(fmt::format("Invalid build folder name: \"{}\"", folder_name)));
  const fs::path build_dir = cache_root / folder_name;
  const fs::path cas_root = cache_root / "common";

  // Only a regular metadata.toml marks a finished dump; any other build folder is the leftover of one.
  if (holds_dumped_build(build_dir)) {
    if (skip_if_dumped) return {};
    return std::unexpected(
        krev_core::ErrorReport(fmt::format("Output directory already exists: {}", build_dir.string())));
  }

  // The start-up sweep deletes objects that no metadata names yet: it must have finished, and a second
  // program's sweep is kept out for as long as this dump stores objects it has not recorded.
  if (services.maintenance != nullptr) services.maintenance->wait();
  CacheLockBackend& locks = services.locks != nullptr ? *services.locks : platform_cache_lock_backend();
  // Both locks are locals of this function and stay held until it returns, so metadata.toml and
  // the index entry are written under them too. Shared mode lets dumps of different builds run
  // side by side.
  auto lock = CacheLock::acquire(cache_root, CacheLockMode::shared, locks);
  if (!lock) return std::unexpected(std::move(lock.error()));
  // Another dump of this build, here or in a second program, may be writing the folder or have finished it
  // since the look above: only its holder may treat the folder as a leftover.
  auto build_lock = CacheLock::acquire_build(cache_root, folder_name, locks);
  if (!build_lock) return std::unexpected(std::move(build_lock.error()));
  if (holds_dumped_build(build_dir)) {
    // With skip_if_dumped, a dump that another program finished while this one waited for the lock
    // counts as success.
    if (skip_if_dumped) return {};
    return std::unexpected(
        krev_core::ErrorReport(fmt::format("Output directory already exists: {}", build_dir.string())));
  }

  // Done only with the build's lock in hand and after the second look, so the folder removed here
  // is not one that another lock holder is still filling.
  if (entry_present(build_dir)) {
    std::error_code error;
    fs::remove_all(build_dir, error);
    if (error)
      return std::unexpected(
          io_report(error, fmt::format("Failed to clean up partial dump at {}", build_dir.string())));
  }

  auto opened =
      services.open_game_vfs ? services.open_game_vfs(game_dir, build) : open_installed_game_vfs(game_dir, build);
  if (!opened) return std::unexpected(std::move(opened.error()).context("Failed to build game VFS"));
  const VirtualPath vfs_root = std::move(*opened);

  // The game files are synced together once they are all written, before anything reads or names them.
  CasWriter store(cas_root, CasWriter::Durability::deferred);
  std::map<std::string, std::string> files;
  FileTable table(files);
  // The keys are views into the constant folder lists. A name in REQUIRED_DIRECTORIES has to be in
  // DUMP_DIRECTORIES as well: a folder that was not walked reads as 0 below and fails the dump.
  std::map<std::string_view, std::uint64_t> folder_counts;
  for (const std::string_view folder : DUMP_DIRECTORIES) {
    std::uint64_t& count = folder_counts[folder];
    count = 0;
    auto base = vfs_root.join(folder);
    if (!base) continue;
    std::optional<krev_core::ErrorReport> failure;
    base->walk_each([&](std::expected<VirtualPath, VfsError> item) {
      // The callback returns nothing and so cannot end the walk; once a store error is kept, the
      // remaining items fall through here. Items the walk could not read are passed over.
      if (failure || !item) return;
      auto metadata = item->metadata();
      if (!metadata || !metadata->is_file()) return;
      auto reader = open_game_file(*item, *logger);
      if (!reader) return;
      if (auto stored = table.store(reader->content().span(), item->fs_path(), store); !stored) {
        failure = std::move(stored.error());
        return;
      }
      if (progress != nullptr) progress->add_one();
      ++count;
    });
    if (failure) return std::unexpected(std::move(*failure));
  }

  std::vector<std::string> missing;
  for (const std::string_view required : REQUIRED_FILES) {
    // Counted before the file is looked up, so missing files move the progress on as well.
    if (progress != nullptr) progress->add_one();
    auto file = vfs_root.join(required);
    if (!file) {
      logger->warn("VFS path not found (skipping): {}", required);
      // Missing files are gathered instead of ending the dump here, so that one error can name
      // them all.
      missing.emplace_back(required);
      continue;
    }
    auto reader = file->open_file();
    if (!reader) {
      logger->warn("Could not open VFS file (skipping): {}", required);
      missing.emplace_back(required);
      continue;
    }
    // Uses the list's own path as the key. A file that the walk has already stored under this path
    // is replaced in the table, not entered twice.
    if (auto stored = table.store(reader->content().span(), required, store); !stored)
      return std::unexpected(std::move(stored.error()));
  }

  auto map_count = store_subfolder_files(vfs_root, "spaces", MAP_FILE_NAMES, store, files, progress);
  if (!map_count) return std::unexpected(std::move(map_count.error()));
  // The count is not looked at further: a build without gameplay files passes, while one without
  // map files is reported as incomplete below.
  auto gameplay = store_subfolder_files(vfs_root, "content/gameplay", GAMEPLAY_FILE_NAMES, store, files, progress);
  if (!gameplay) return std::unexpected(std::move(gameplay.error()));
  // Has to succeed before metadata.toml is written, because the writer puts off syncing the
  // objects until this call.
  if (auto committed = store.commit(); !committed) return std::unexpected(std::move(committed.error()));
  if (progress != nullptr) progress->finish_and_clear();

  std::vector<std::string> problems;
  if (!missing.empty()) problems.push_back(fmt::format("missing required file(s): {}", join(missing, ", ")));
  for (const std::string_view folder : REQUIRED_DIRECTORIES) {
    if (folder_counts[folder] == 0)
      problems.push_back(fmt::format("required directory '{}' extracted no files", folder));
  }
  if (*map_count == 0) {
    problems.emplace_back(
        "no map data extracted (spaces/*/minimap.png); the content depot's spaces packages are likely missing");
  }
  if (!problems.empty()) {
    // A complete dump in its place was written by something that does not take the build's lock.
    std::error_code ignored;
    // The leftover was removed earlier and this function has not made the folder again yet, so
    // whatever is here came from elsewhere. A failed removal is ignored in favour of the error
    // that explains the incomplete dump.
    if (!holds_dumped_build(build_dir)) fs::remove_all(build_dir, ignored);
    return std::unexpected(krev_core::ErrorReport(
        fmt::format("Incomplete dump for build {} ({}): {}", build, version, join(problems, "; "))));
  }
  for (const std::string_view folder : DUMP_DIRECTORIES) {
    // Required folders with no files have returned above, so this warns about the optional ones
    // alone.
    if (folder_counts[folder] == 0) logger->warn("dump for build {}: directory '{}' extracted no files", build, folder);
  }

  {
    std::error_code error;
    // Made only after the completeness check, so a dump that fails before this point leaves no
    // build folder of its own.
    fs::create_directories(build_dir, error);
    if (error)
      return std::unexpected(io_report(error, fmt::format("Failed to create output directory {}", build_dir.string())));
  }

  BuildMetadata metadata;
  metadata.version = std::string(version);
  metadata.build = build;
  metadata.materialized = false;
  // `table` still refers to `files`, so nothing may be stored through it after this move.
  metadata.files = std::move(files);

  if (auto stored = store_translations(game_dir, build, cas_root, metadata.derived); !stored)
    return std::unexpected(std::move(stored.error()));

  {
    auto source = services.constants
                      ? services.constants()
                      : std::expected<std::unique_ptr<constants::ConstantsSource>, krev_core::ErrorReport>(
                            std::unexpected(krev_core::ErrorReport("no constants source is configured")));
    // Constants are optional: a source that cannot be made is logged and the dump goes on, and a
    // null source without an error is skipped without a message.
    if (!source) {
      logger->warn("Could not initialize constants fetcher for build {}: {}", build, source.error().to_string());
    } else if (*source) {
      write_constants_json(build_dir, build, version, **source);
    }
  }

  DerivedFilesOptions derived_options;
  derived_options.diagnostics = services.diagnostics;
  // Set only when the service is given; otherwise the default in DerivedFilesOptions stays in
  // force.
  if (services.derive_game_params) derived_options.derive = services.derive_game_params;
  if (auto refreshed = refresh_derived_files(build_dir, cas_root, metadata, derived_options); !refreshed)
    return std::unexpected(std::move(refreshed.error()));

  // Every object the metadata names is stored (and synced) by now; the file itself appears whole or not at all.
  if (auto saved = metadata.save(build_dir / "metadata.toml"); !saved) return std::unexpected(std::move(saved.error()));

  BuildEntry entry{std::string(version), build, build_folder_name(version, build),
                   dumped_at_text(krev_core::Instant::now(), krev_core::TimeZone::current())};
  // Recorded last, so a build enters the index only after its metadata.toml has been saved.
  if (auto recorded = record_build(cache_root, std::move(entry)); !recorded)
    return std::unexpected(std::move(recorded.error()));
  return {};
}

std::string dumped_at_text(krev_core::Instant at, const krev_core::TimeZone& zone) {
  // The offset is the one in force at that instant, so a zone with summer time gives the right one
  // for the date. Adding it first lets the date and time below be worked out as plain local
  // values.
  const std::int64_t offset = zone.offset_at(at.seconds);
  const std::int64_t local = at.seconds + offset;
  // Rounds down, so times before 1970 work as well: a local value of -1 gives day -1 and a rest of
  // 86399, which prints as 23:59:59 on 1969-12-31. Division towards zero would leave a negative
  // rest.
  const std::int64_t days = krev_core::floor_div(local, 86400);
  const std::int64_t rest = local - days * 86400;
  const krev_core::CivilDate date = krev_core::civil_from_days(days);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", date.year, date.month, date.day, rest / 3600,
                                rest / 60 % 60, rest % 60);
  if (at.nanos != 0) {
    // Padded to nine digits before the zeros at the end are cut: 500000000 becomes ".5" and 1000
    // becomes ".000001". Since nanos is not 0, a digit other than zero stops the loop.
    std::string fraction = fmt::format("{:09}", at.nanos);
    while (fraction.back() == '0') fraction.pop_back();
    out += '.';
    out += fraction;
  }
  // The sign is written apart from the size, so -12600 seconds gives 210 minutes and "-03:30".
  // Seconds within the offset are dropped. Instant 0 at +3600 reads 1970-01-01T01:00:00+01:00,
  // followed by the zone name in brackets.
  const std::int64_t minutes = (offset < 0 ? -offset : offset) / 60;
  out += fmt::format("{}{:02}:{:02}[{}]", offset < 0 ? '-' : '+', minutes / 60, minutes % 60, zone.name());
  return out;
}

}  // namespace krev_data_mgr::dump
