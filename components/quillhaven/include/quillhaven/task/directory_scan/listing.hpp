#pragma once
// The replay files directly inside one folder, newest created first.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quillhaven::task::directory_scan {

// The regular files directly in `dir` whose names are replay names (links and folders are left out),
// sorted by creation time, newest first; files created at the same time come in the reverse of the
// folder listing's order. None when the folder cannot be read or holds no replay file.
std::optional<std::vector<std::filesystem::path>> list_replay_files(const std::filesystem::path& dir);

// When the file was created (its modification time where the file system keeps no creation time), in
// seconds and nanoseconds since the Unix epoch; none when its metadata cannot be read.
std::optional<std::pair<std::int64_t, std::uint32_t>> file_birth_time(const std::filesystem::path& path);

// The names of a folder's entries, as far as its listing got, and the error that stopped it, if one did.
struct FolderNames {
  std::vector<std::string> names;
  std::error_code error;
};
FolderNames list_folder_names(const std::filesystem::path& dir);

// More replays than this gone at once from a folder are kept when they are most of its records.
inline constexpr std::size_t kFewGoneReplays = 10;

struct GoneRule {
  // Lists the folder; list_folder_names when empty.
  std::function<FolderNames(const std::filesystem::path&)> list;
  // Most of the folder's records may go at once (the user asked for the whole folder to be indexed again).
  bool mass_removal = false;
};

// The path texts of `indexed` that name a file directly in `dir` (the folder's path joined with the file
// name, as its listings give them) which is gone. Only a whole listing of a folder that still holds a
// replay file counts: a folder that cannot be read, fails part way or reads empty (a share not mounted)
// gives none, and so does one where more than kFewGoneReplays and more than half of its records would go,
// unless `rule` allows that.
std::vector<std::string> gone_replay_paths(const std::filesystem::path& dir,
                                           const std::unordered_set<std::string>& indexed, const GoneRule& rule = {});

}  // namespace quillhaven::task::directory_scan
