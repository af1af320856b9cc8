/*
 * Sets up a cache root with present, empty, dangling and nested build folders and asks
 * has_cached_build_metadata about each name; only existence of the entry and a plain folder name
 * decide.
 */
#include "krev_data_mgr/cached_builds.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "krev_core/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(CachedBuilds, MetadataFileOfTheBuildFolder) {
  krev_core::TempDir root;
  fs::create_directories(root.path() / "12.3.0_7000001");
  // `version = 1` would not read as build metadata. The answer is still true, so the content is
  // not examined.
  std::ofstream(root.path() / "12.3.0_7000001" / "metadata.toml") << "version = 1\n";
  fs::create_directories(root.path() / "folder_metadata" / "metadata.toml");
  fs::create_directories(root.path() / "empty");
  fs::create_directories(root.path() / "dangling");
  // The link exists but its target does not, and the expected answer is false: the check follows
  // links.
  fs::create_symlink(root.path() / "nowhere", root.path() / "dangling" / "metadata.toml");
  fs::create_directories(root.path() / "nested" / "14.1.0_1");
  std::ofstream(root.path() / "nested" / "14.1.0_1" / "metadata.toml") << "version = 1\n";

  struct Case {
    std::string folder;
    bool expected;
  };
  const Case cases[] = {
      {"12.3.0_7000001", true},
      {"folder_metadata", true},  // any kind of file system entry counts
      {"empty", false},
      {"missing", false},
      {"dangling", false},
      {std::string("bad\0name", 8), false},
      // Only a folder directly under the cache root is a build folder.
      {"nested/14.1.0_1", false},
      {"../" + root.path().filename().string() + "/12.3.0_7000001", false},
      {root.path().string() + "/12.3.0_7000001", false},
  };
  for (const Case& c : cases) EXPECT_EQ(krev_data_mgr::has_cached_build_metadata(root.path(), c.folder), c.expected);
  // A missing cache root is an ordinary false.
  EXPECT_FALSE(krev_data_mgr::has_cached_build_metadata(root.path() / "no_root", "12.3.0_7000001"));
}

}  // namespace
