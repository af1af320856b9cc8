/*
 * Checks path_within_directory against a small directory tree on disk and against paths that do
 * not exist, covering sibling names that share a prefix, a symlink, parent steps and empty input.
 * The fixture builds the tree anew for each test, so a test may add to it.
 */
#include "quillhaven_config/containment.hpp"

#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace quillhaven_config {
namespace {

namespace fs = std::filesystem;

class PathWithinDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    fs::create_directories(root_ / "Replays" / "2024");
    fs::create_directories(root_ / "ReplaysOld");
    std::ofstream(root_ / "Replays" / "2024" / "a.krevreplay") << "x";
    std::ofstream(root_ / "ReplaysOld" / "a.krevreplay") << "x";
  }
  krev_core::TempDir temp_{"qh-contain"};
  // Initialised from temp_, so it has to stay declared after it: members are built in declaration
  // order.
  fs::path root_ = temp_.path();
};

TEST_F(PathWithinDirectory, ComparesWholeComponents) {
  const fs::path replays = root_ / "Replays";
  EXPECT_TRUE(path_within_directory(replays, replays / "2024" / "a.krevreplay"));
  EXPECT_TRUE(path_within_directory(replays, replays));
  EXPECT_TRUE(path_within_directory(replays.string() + "/", replays / "2024"));
  EXPECT_FALSE(path_within_directory(replays, root_ / "ReplaysOld" / "a.krevreplay"));
  EXPECT_FALSE(path_within_directory(replays, root_));
  EXPECT_FALSE(path_within_directory(root_ / "replays", replays / "2024"));  // case counts on Linux
  // An empty directory contains nothing, not even the equal empty path, although a real directory
  // contains itself.
  EXPECT_FALSE(path_within_directory("", replays));
  EXPECT_FALSE(path_within_directory("", ""));
}

TEST_F(PathWithinDirectory, ResolvesLinksAndParentSteps) {
  fs::create_directory_symlink(root_ / "ReplaysOld", root_ / "Replays" / "link");
  // The link's target lies beside Replays, so the file counts as outside even though its written
  // path starts with Replays.
  EXPECT_FALSE(path_within_directory(root_ / "Replays", root_ / "Replays" / "link" / "a.krevreplay"));
  EXPECT_TRUE(path_within_directory(root_ / "Replays", root_ / "ReplaysOld" / ".." / "Replays" / "2024"));
}

TEST_F(PathWithinDirectory, NormalisesPathsThatDoNotExist) {
  const fs::path gone = root_ / "Gone";
  EXPECT_TRUE(path_within_directory(gone, gone / "2024" / "a.krevreplay"));
  // Gone does not exist, yet its parent steps still count: two of them from root_/Gone lead above
  // root_.
  EXPECT_FALSE(path_within_directory(gone, gone / ".." / ".." / "etc" / "passwd"));
  EXPECT_FALSE(path_within_directory(root_ / "Replays", root_ / "Replays" / "new" / ".." / ".." / "x"));
  EXPECT_TRUE(path_within_directory(gone / "." / "sub" / "..", gone / "b"));
}

}  // namespace
}  // namespace quillhaven_config
