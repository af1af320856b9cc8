#include "qh_platform/data_folder.hpp"

#include <cstdlib>
#include <sys/stat.h>

namespace qh_platform {

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::optional<std::filesystem::path> user_data_root(const EnvLookup& env) {
  // APPDATA counts as set even when empty (the folder is then relative); the XDG rules treat
  // an empty variable as unset.
  if (auto appdata = env("APPDATA")) return std::filesystem::path(*appdata);
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty()) return std::filesystem::path(*xdg);
  if (auto home = env("HOME"); home && !home->empty()) return std::filesystem::path(*home) / ".local" / "share";
  return std::nullopt;
}

bool create_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  if (dir.has_parent_path() && dir.parent_path() != dir && !create_private_dir(dir.parent_path())) return false;
  if (::mkdir(dir.c_str(), 0700) == 0) return true;
  return std::filesystem::is_directory(dir, ec);
}

}  // namespace qh_platform
