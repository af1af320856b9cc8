/*
 * Starts a real child process through the launcher and checks what it received, then checks which
 * directories count as holding a game. The child is a shell script standing in for the game, which
 * reports its arguments and environment in a file beside itself. The test and the script share
 * only that directory, so the test waits for the report before reading it.
 */
#include "quillhaven/app/frame_windows/process_launcher.hpp"

#include "../../support/run_program.hpp"
#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quillhaven::app::frame_windows {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A stand-in game that writes its argument count, arguments and environment next to itself.
fs::path install_fake_game(const fs::path& dir) {
  const fs::path game = dir / "Brinmoor.exe";
  // The report is built under a temporary name and renamed last, so once `launched.txt` exists it
  // is complete.
  std::ofstream(game) << "#!/bin/sh\n"
                         "out=\"$(dirname \"$0\")/launched.txt\"\n"
                         "echo \"$#\" > \"$out.tmp\"\n"
                         "for a in \"$@\"; do echo \"arg=$a\" >> \"$out.tmp\"; done\n"
                         "env >> \"$out.tmp\"\n"
                         "mv \"$out.tmp\" \"$out\"\n";
  fs::permissions(game, fs::perms::owner_all);
  return game;
}

TEST(SpawnProcessLauncher, StartsTheGameWithTheReplayAsOneArgumentAndWithoutTheLoaderVariables) {
  krev_core::TempDir dir;
  install_fake_game(dir.path());
  ::setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
  ::setenv("QH_LAUNCH_MARKER", "kept", 1);
  SpawnProcessLauncher launcher;
  // Split at its spaces, this path would become several arguments; the report must instead begin
  // with the count 1 and the whole path.
  const fs::path replay = "/replays/a b; touch pwned $(id).krevreplay";
  ASSERT_TRUE(launch_game_with_replay(dir.path().string(), replay, launcher));
  ::unsetenv("VK_ICD_FILENAMES");
  ::unsetenv("QH_LAUNCH_MARKER");

  const fs::path out = dir.path() / "launched.txt";
  ASSERT_TRUE(qh_test::eventually([&] { return fs::exists(out); })) << "the game did not run";
  const std::string text = read(out);
  EXPECT_TRUE(text.starts_with("1\narg=" + replay.string() + "\n")) << text;
  EXPECT_NE(text.find("QH_LAUNCH_MARKER=kept"), std::string::npos);
  EXPECT_EQ(text.find("VK_ICD_FILENAMES"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
}

TEST(SpawnProcessLauncher, ReportsAProgramThatCannotRun) {
  krev_core::TempDir dir;
  const fs::path game = dir.path() / "Brinmoor.exe";
  std::ofstream(game) << "not a program";
  // Without the execute bit the lookup still finds a regular file, so the failure has to come from
  // starting it.
  fs::permissions(game, fs::perms::owner_read | fs::perms::owner_write);
  SpawnProcessLauncher launcher;
  EXPECT_FALSE(launch_game_with_replay(dir.path().string(), "/r/x.krevreplay", launcher));
}

TEST(GameExecutable, OnlyAnAbsolutePathToAnExistingRegularFile) {
  krev_core::TempDir dir;
  std::ofstream(dir.path() / "Brinmoor.exe") << "x";
  // A directory bearing the game's name exists, yet is not a regular file, so `d` is refused.
  fs::create_directories(dir.path() / "d" / "Brinmoor.exe");
  EXPECT_EQ(game_executable(dir.path().string()).value(), dir.path() / "Brinmoor.exe");
  for (const std::string& bad :
       {std::string(""), std::string("Games/Brinmoor"), (dir.path() / "d").string(), (dir.path() / "none").string()}) {
    EXPECT_FALSE(game_executable(bad)) << bad;
  }
}

}  // namespace
}  // namespace quillhaven::app::frame_windows
