#include "quillhaven/task/directory_scan/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>

namespace quillhaven::task::directory_scan {

namespace {

std::string join(const std::string& folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

struct Entry {
  std::string name;
  bool folder = false;
};

// The entries of one folder that the walk goes on with: sub-folders and replay files, links never.
std::vector<Entry> read_folder(const std::string& folder, bool follow_link) {
  std::vector<Entry> entries;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
  if (fd < 0) return entries;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return entries;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_DIR) {
      entries.push_back({name, true});
    } else if (type == DT_REG && is_scanned_replay_name(name)) {
      entries.push_back({name, false});
    }
  }
  ::closedir(dir);
  return entries;
}

}  // namespace

bool is_scanned_replay_name(std::string_view file_name) {
  constexpr std::string_view extension = "krevreplay";
  if (file_name == "temp.krevreplay") return false;
  const auto dot = file_name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && file_name.substr(dot + 1) == extension;
}

bool is_finished_replay_file(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "..") return false;
  return is_scanned_replay_name(name);
}

std::vector<std::filesystem::path> find_replay_files(const std::filesystem::path& directory) {
  // Path order is component by component, so sorting each folder's names and going depth first in that
  // order gives the whole list in order without comparing full paths.
  struct Item {
    std::string path;
    bool folder = false;
  };
  std::vector<std::filesystem::path> out;
  std::vector<Item> pending{{directory.string(), true}};
  bool top = true;
  while (!pending.empty()) {
    Item item = std::move(pending.back());
    pending.pop_back();
    if (!item.folder) {
      out.emplace_back(std::move(item.path));
      continue;
    }
    // The chosen folder may itself be a link; nothing below it is followed.
    auto entries = read_folder(item.path, top);
    top = false;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      pending.push_back({join(item.path, it->name), it->folder});
  }
  return out;
}

}  // namespace quillhaven::task::directory_scan
