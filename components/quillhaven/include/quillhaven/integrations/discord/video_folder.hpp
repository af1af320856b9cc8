#pragma once
// Where the videos of Discord posts go, for the automatic and the manual post and the settings' folder line.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quillhaven::integrations::discord {

// This user's own folder for the videos under the temporary folder: "quillhaven-discord-<uid>".
std::filesystem::path own_video_folder(const std::filesystem::path& temp_root);

// Where a post's video goes: the chosen render folder, else the export folder, else this user's own folder
// under the temporary folder (made 0700, never a link or another user's), else a new private one there.
std::optional<std::filesystem::path> video_folder(std::string_view render_dir, std::string_view export_dir,
                                                  const std::filesystem::path& temp_root);

// The folders that may hold posted videos, without making any: the folder the videos go to now and this
// user's own folder under the temporary folder when it exists (a post made while no folder was set left its
// video there). Each folder once; the own folder only when it is this user's and private.
std::vector<std::filesystem::path> video_folders_in_use(std::string_view render_dir, std::string_view export_dir,
                                                        const std::filesystem::path& temp_root);

}  // namespace quillhaven::integrations::discord
