/*
 * Checks that check_replaced_executable accepts an existing .old file in the executable's own
 * folder and gives other paths a verdict that says why not. The tests work on real files in a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "krev_core/temp_dir.hpp"
#include "quillhaven_viewmodel/replaced_exe/replaced_exe.hpp"

using namespace quillhaven_viewmodel::replaced_exe;
namespace fs = std::filesystem;

namespace {

struct CurrentDirScope {
  // The old folder is saved before the switch, and the destructor goes back to it.
  explicit CurrentDirScope(const fs::path& to) : saved(fs::current_path()) { fs::current_path(to); }
  ~CurrentDirScope() { fs::current_path(saved); }
  fs::path saved;
};

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

}  // namespace

TEST(ReplacedExecutable, OnlyAnOldFileBesideTheExecutable) {
  krev_core::TempDir dir;
  const auto app = dir.path() / "app";
  const auto other = dir.path() / "other";
  fs::create_directories(app);
  fs::create_directories(other);
  for (auto name : {"quillhaven.exe.old", "quillhaven.exe.OLD", ".old", "quillhaven.old"}) touch(app / name);
  touch(other / "quillhaven.exe.old");
  // No file is created here; the check needs just the folder this path names.
  const auto exe = app / "quillhaven";

  auto accepted = check_replaced_executable(exe, app / "quillhaven.exe.old");
  ASSERT_TRUE(std::holds_alternative<Accepted>(accepted));
  EXPECT_EQ(std::get<Accepted>(accepted).path, app / "quillhaven.exe.old");

  EXPECT_TRUE(std::holds_alternative<OutsideFolder>(check_replaced_executable(exe, other / "quillhaven.exe.old")));
  // Starts with the app folder as text but leads out of it, so ".." must be resolved before
  // folders are compared.
  EXPECT_TRUE(std::holds_alternative<OutsideFolder>(
      check_replaced_executable(exe, app / ".." / "other" / "quillhaven.exe.old")));
  EXPECT_TRUE(std::holds_alternative<NotAnOldFile>(check_replaced_executable(exe, app / "quillhaven.exe.OLD")));
  // To std::filesystem a name that is only ".old" has no extension.
  EXPECT_TRUE(std::holds_alternative<NotAnOldFile>(check_replaced_executable(exe, app / ".old")));
  // "sub" does not exist, yet the verdict is about the name, not Unreadable.
  EXPECT_TRUE(std::holds_alternative<NotAnOldFile>(check_replaced_executable(exe, app / "sub" / "..")));
  EXPECT_TRUE(std::holds_alternative<Unreadable>(check_replaced_executable(exe, app / "missing.old")));
  EXPECT_TRUE(std::holds_alternative<Accepted>(check_replaced_executable(exe, app / "quillhaven.old")));
}

TEST(ReplacedExecutable, RelativePathResolvesAgainstTheCurrentFolder) {
  krev_core::TempDir dir;
  touch(dir.path() / "prev.exe.old");
  // Declared after dir and so destroyed first: the process leaves the temporary folder before
  // TempDir goes.
  CurrentDirScope scope(dir.path());
  auto result = check_replaced_executable(dir.path() / "quillhaven", "./prev.exe.old");
  ASSERT_TRUE(std::holds_alternative<Accepted>(result));
  EXPECT_EQ(std::get<Accepted>(result).path, dir.path() / "prev.exe.old");
  // An empty executable path has no folder to match, even though the file exists.
  EXPECT_TRUE(std::holds_alternative<OutsideFolder>(check_replaced_executable("", "prev.exe.old")));
}
