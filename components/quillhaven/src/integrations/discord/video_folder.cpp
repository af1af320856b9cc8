/*
 * Chooses the folder for rendered videos: the render setting first, the export setting next, then
 * a per-user folder under the temporary root. video_folder may create a folder, while
 * video_folders_in_use only looks, and lists the chosen setting and the existing per-user folder.
 * Both take the per-user path from own_video_folder, so they agree on it.
 */
#include "quillhaven/integrations/discord/video_folder.hpp"

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quillhaven::integrations::discord {
namespace {

// The temporary folder is shared: another user could have made the folder, or a link in its place, first.
bool is_own_private_folder(const std::filesystem::path& folder) {
  struct stat info {};
  // lstat does not follow a link, so a link in place of the folder fails the directory test; mode
  // 0700 passes the mask, 0750 does not.
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & 0077) == 0;
}

}  // namespace

std::filesystem::path own_video_folder(const std::filesystem::path& temp_root) {
  return temp_root / fmt::format("quillhaven-discord-{}", ::getuid());
}

std::optional<std::filesystem::path> video_folder(std::string_view render_dir, std::string_view export_dir,
                                                  const std::filesystem::path& temp_root) {
  if (!render_dir.empty()) return std::filesystem::path(render_dir);
  if (!export_dir.empty()) return std::filesystem::path(export_dir);
  if (temp_root.empty()) return std::nullopt;
  const std::filesystem::path own = own_video_folder(temp_root);
  // An existing folder is reused only after the same check; if that fails, mkdtemp makes a fresh
  // one with a random name.
  if ((::mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && is_own_private_folder(own)) return own;
  std::string pattern = (temp_root / "quillhaven-discord-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return std::filesystem::path(pattern);
}

std::vector<std::filesystem::path> video_folders_in_use(std::string_view render_dir, std::string_view export_dir,
                                                        const std::filesystem::path& temp_root) {
  std::vector<std::filesystem::path> folders;
  if (!render_dir.empty()) {
    folders.emplace_back(render_dir);
  } else if (!export_dir.empty()) {
    folders.emplace_back(export_dir);
  }
  if (!temp_root.empty()) {
    const std::filesystem::path own = own_video_folder(temp_root);
    // Compared after normalising, so "/tmp/a/../b" and "/tmp/b" are listed once.
    if (is_own_private_folder(own) &&
        (folders.empty() || folders.front().lexically_normal() != own.lexically_normal())) {
      folders.push_back(own);
    }
  }
  return folders;
}

}  // namespace quillhaven::integrations::discord
