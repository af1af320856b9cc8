#include "quillhaven/task/directory_scan/listing.hpp"

#include "quillhaven/task/directory_scan/walk.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven_config/tables/path_text.hpp"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

namespace quillhaven::task::directory_scan {

namespace fs = std::filesystem;

std::optional<std::pair<std::int64_t, std::uint32_t>> file_birth_time(const fs::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0) return std::nullopt;
  const auto& stamp = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime;
  return std::pair<std::int64_t, std::uint32_t>{stamp.tv_sec, stamp.tv_nsec};
}

std::optional<std::vector<fs::path>> list_replay_files(const fs::path& dir) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) return std::nullopt;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, error);
  if (error) return std::nullopt;

  // Each file's time is read once, not inside the comparator.
  std::vector<std::pair<std::pair<std::int64_t, std::uint32_t>, fs::path>> found;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::directory_entry& entry = *it;
    std::error_code type_error;
    // The entry's own type: a link to a file is a link, not a file.
    if (!entry.is_regular_file(type_error) || entry.is_symlink(type_error)) continue;
    const std::string name = entry.path().filename().string();
    if (!is_scanned_replay_name(name)) continue;
    // A file gone before its time could be read sorts as the oldest.
    found.emplace_back(file_birth_time(entry.path()).value_or(std::pair<std::int64_t, std::uint32_t>{0, 0}),
                       entry.path());
  }
  if (found.empty()) return std::nullopt;
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::path> out;
  out.reserve(found.size());
  for (auto it_found = found.rbegin(); it_found != found.rend(); ++it_found) out.push_back(std::move(it_found->second));
  return out;
}

FolderNames list_folder_names(const fs::path& dir) {
  FolderNames out;
  for (fs::directory_iterator it(dir, out.error); !out.error && it != fs::directory_iterator(); it.increment(out.error)) {
    out.names.push_back(it->path().filename().native());
  }
  return out;
}

std::vector<std::string> gone_replay_paths(const fs::path& dir, const std::unordered_set<std::string>& indexed,
                                           const GoneRule& rule) {
  std::error_code error;
  if (indexed.empty() || !fs::is_directory(dir, error)) return {};
  FolderNames listed = rule.list ? rule.list(dir) : list_folder_names(dir);
  bool holds_replay = false;
  std::unordered_set<std::string> present;
  for (auto& name : listed.names) {
    holds_replay = holds_replay || is_scanned_replay_name(name);
    present.insert(std::move(name));
  }
  if (listed.error || !holds_replay) return {};
  std::vector<std::string> gone;
  std::size_t in_folder = 0;
  for (const auto& text : indexed) {
    const fs::path path = quillhaven_config::tables::path_from_text(text);
    if ((dir / path.filename()).native() != path.native()) continue;
    ++in_folder;
    if (present.contains(path.filename().native())) continue;
    // Made since the listing, or there all along: only a file the system says is not there is gone.
    std::error_code status_error;
    if (fs::symlink_status(path, status_error).type() == fs::file_type::not_found) gone.push_back(text);
  }
  // Most of a folder gone at once is a drive or share that is not there (its bare mount point may hold a
  // replay of its own), not replays deleted one by one: the records wait for the folder to come back.
  if (!rule.mass_removal && gone.size() > kFewGoneReplays && gone.size() * 2 > in_folder) {
    krev_core::logging::get("quillhaven::replay_index")
        ->warn("{} of the {} replays indexed in {} are not there; keeping their records", gone.size(), in_folder,
               krev_core::utf8_lossy(dir.native()));
    return {};
  }
  std::sort(gone.begin(), gone.end());
  return gone;
}

}  // namespace quillhaven::task::directory_scan
