#pragma once
// Which files of a replay directory a scan takes.

#include <filesystem>
#include <string_view>
#include <vector>

namespace quillhaven::task::directory_scan {

// A replay file of a scan by its name: the extension after the last dot is exactly "krevreplay"
// (a name that starts with that dot has none), and it is not the replay of a running battle.
bool is_scanned_replay_name(std::string_view file_name);
// The same test on a path's last component; a path without one, or ending in "..", is none.
bool is_finished_replay_file(const std::filesystem::path& path);

// Every replay file below `directory` at any depth, as full paths in path order (component by
// component). Symbolic links are never followed and are not files; entries that cannot be read are
// skipped, and a missing or unreadable directory gives an empty list.
std::vector<std::filesystem::path> find_replay_files(const std::filesystem::path& directory);

}  // namespace quillhaven::task::directory_scan
