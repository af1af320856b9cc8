#pragma once
// After a self-update the new program deletes the previous executable; only an ".old" file next to the
// running executable may be deleted that way.

#include <filesystem>
#include <variant>

namespace quillhaven_viewmodel::replaced_exe {

struct Accepted {
  std::filesystem::path path;  // absolute
};
struct OutsideFolder {};
struct NotAnOldFile {};
struct Unreadable {};
using ReplacedCheck = std::variant<Accepted, OutsideFolder, NotAnOldFile, Unreadable>;

[[nodiscard]] ReplacedCheck check_replaced_executable(const std::filesystem::path& current_exe,
                                                      const std::filesystem::path& replaced);

}  // namespace quillhaven_viewmodel::replaced_exe
