/*
 * Decides whether a path names an ".old" file in the same folder as the running executable. Both
 * paths are first made absolute and normalized; then folder, name and readability are checked in
 * that order, and the first check that fails sets the result.
 */
#include "quillhaven_viewmodel/replaced_exe/replaced_exe.hpp"

#include <system_error>

namespace quillhaven_viewmodel::replaced_exe {
namespace {

namespace fs = std::filesystem;

// Lexical: "." and ".." are resolved without touching the file system.
fs::path full_path(const fs::path& path) {
  // An empty path stays empty, so it has neither a parent nor a name.
  if (path.empty()) return path;
  std::error_code error;
  auto absolute = fs::absolute(path, error);
  if (error) return path;
  return absolute.lexically_normal();
}

}  // namespace

ReplacedCheck check_replaced_executable(const fs::path& current_exe, const fs::path& replaced) {
  const auto exe = full_path(current_exe);
  const auto target = full_path(replaced);
  const bool exe_has_parent = exe.has_parent_path();
  const bool target_has_parent = target.has_parent_path();
  if (exe_has_parent != target_has_parent) return OutsideFolder{};
  // Folders are compared as text: links are not followed, so two routes to one folder count as
  // different.
  if (exe_has_parent && exe.parent_path() != target.parent_path()) return OutsideFolder{};
  const auto name = target.filename();
  if (name.empty() || name == "..") return NotAnOldFile{};
  // extension() leaves a leading dot alone: ".old" alone has none.
  if (name.extension() != ".old") return NotAnOldFile{};
  std::error_code error;
  (void)fs::status(target, error);
  if (error) return Unreadable{};
  return Accepted{target};
}

}  // namespace quillhaven_viewmodel::replaced_exe
