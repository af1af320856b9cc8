#pragma once
// The replay files directly inside one folder, newest created first.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

// The paths of `indexed` that name a file directly in `dir` (the folder's path joined with the file name, as
// its listings give them) which is gone. Only a whole listing of a folder that still holds a replay file
// counts: a folder that cannot be read, fails part way or reads empty (a share not mounted) gives none.
std::vector<std::string> gone_replay_paths(const std::filesystem::path& dir,
                                           const std::unordered_set<std::string>& indexed);

}  // namespace quillhaven::task::directory_scan
