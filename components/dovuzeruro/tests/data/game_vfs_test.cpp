/*
 * Checks that a game folder becomes one file tree: the build's indexes from bin, the packages from
 * res_packages and, unless the last argument asks for the indexes alone, the prototypes inside
 * assets.bin. It also covers which folder is reported missing first, that a damaged index is
 * skipped with a warning, and which folders under bin count as builds. The failure test starts
 * from an empty folder and adds one missing piece at a time.
 */
#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/data/game_data_error.hpp"

#include "idx_forge.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include "qh_test_paths/paths.hpp"

namespace {

using namespace dovuzeruro::data;
using test_support::TempDir;
namespace fs = std::filesystem;

const fs::path kSample = qh_test_paths::sample_dir();

// Builds are listed in ascending order, so this is the lowest one; a sample without builds makes
// at(0) throw.
std::uint32_t sample_build() { return find_game_builds(kSample).value().at(0); }

// Keeps the order of the listing, so comparisons with the result check the order too. The
// directory must be readable, since value() throws on an error.
std::vector<std::string> names(const VirtualPath& dir) {
  std::vector<std::string> out;
  auto children = dir.read_dir();
  for (const auto& child : children.value()) out.emplace_back(child.file_name());
  return out;
}

TEST(BuildGameVfs, JoinsPackagesAndAssetsBinInOneTree) {
  auto root = build_game_vfs(kSample, sample_build(), false);
  ASSERT_TRUE(root) << krev_core::format_error_chain(root.error());
  const auto top = names(*root);
  EXPECT_NE(std::find(top.begin(), top.end(), "gui"), top.end());
  // /content holds the packed GameParams.data and assets.bin, and the prototypes' folders from inside assets.bin.
  EXPECT_EQ(names(*root->join("/content")),
            (std::vector<std::string>{"GameParams.data", "assets.bin", "gameplay", "effects"}));
  // This file comes from a prototype record, hence the record size of 120 as its length.
  EXPECT_EQ(root->join("content/gameplay/ships/sample_ship/hull.mfm")->metadata()->len, 120u);
  EXPECT_EQ(root->join("/gui/ships_silhouettes/1.png")->read_bytes(),
            idx_forge::read_file(kSample / "unpacked/gui/ships_silhouettes/1.png"));

  // With true as the last argument the prototypes stay out: the effects folder and gameplay/ships
  // are gone, while assets.bin itself remains as a packed file.
  auto idx_only = build_game_vfs(kSample, sample_build(), true);
  ASSERT_TRUE(idx_only);
  // The packages hold the 3D content's geometry and textures under content/gameplay.
  EXPECT_EQ(names(*idx_only->join("content")), (std::vector<std::string>{"GameParams.data", "assets.bin", "gameplay"}));
  EXPECT_FALSE(*idx_only->join("content/gameplay/ships")->exists());
}

TEST(BuildGameVfs, ReportsMissingFoldersAndSkipsBadIndexes) {
  TempDir dir;
  const auto no_build = build_game_vfs(dir.path, 5, true);
  EXPECT_EQ(krev_core::format_error_chain(no_build.error()),
            "idx directory not found: " + (dir.path / "bin/5/idx").string());
  // The typed error is looked up inside the general one, so callers can tell the cases apart
  // without reading the text.
  const auto* not_found = no_build.error().find<GameDataError>();
  ASSERT_NE(not_found, nullptr);
  EXPECT_EQ(not_found->kind, GameDataError::Kind::BuildNotFound);
  EXPECT_EQ(not_found->build, 5U);
  const auto idx_dir = dir.path / "bin/5/idx";
  // With the index folder in place, the next missing piece, res_packages, is reported.
  fs::create_directories(idx_dir);
  const auto no_packages = build_game_vfs(dir.path, 5, true);
  EXPECT_EQ(krev_core::format_error_chain(no_packages.error()),
            "res_packages not found: " + (dir.path / "res_packages").string());
  ASSERT_NE(no_packages.error().find<GameDataError>(), nullptr);
  EXPECT_EQ(no_packages.error().find<GameDataError>()->kind, GameDataError::Kind::ResPackagesNotFound);

  // The packages can be linked because they are only read. The indexes are copied, since a bad one
  // is added beside them and the sample must stay unchanged.
  fs::create_directory_symlink(kSample / "res_packages", dir.path / "res_packages");
  for (const auto& entry : fs::directory_iterator(kSample / "bin" / std::to_string(sample_build()) / "idx")) {
    fs::copy_file(entry.path(), idx_dir / entry.path().filename());
  }
  idx_forge::write_file(idx_dir / "bad.idx", {'B', 'R', 'I', 'X', 4, 3, 2, 1});
  // Captures just this one build, so the comparison below also proves that the good indexes print
  // nothing.
  testing::internal::CaptureStderr();
  auto root = build_game_vfs(dir.path, 5, false);
  const auto warning = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(root) << krev_core::format_error_chain(root.error());
  // The hex at the end is the eight bytes written above: 42 52 49 58 for BRIX, then 04 03 02 01.
  EXPECT_EQ(warning, "WARN: Failed to parse idx file " + (idx_dir / "bad.idx").string() +
                         ": idx parse error: header: 8 bytes, a header needs 32 (header: 4252495804030201)\n");
  EXPECT_EQ(root->join("system/data/commands.scheme.xml")->exists(), true);
}

TEST(FindGameBuilds, ListsNumberedFoldersOnly) {
  TempDir dir;
  // 4294967296 is 2 to the power of 32, one more than a 32-bit build number can hold.
  for (const char* name : {"123", "45", "abc", "4294967296", "+7", "0x10"})
    fs::create_directories(dir.path / "bin" / name);
  // A plain file and a link to a folder are passed over as well, even with numeric names.
  idx_forge::write_file(dir.path / "bin/99", {});
  fs::create_directory_symlink(dir.path / "bin/45", dir.path / "bin/77");
  // The order is by number: as text, 123 would come before 45.
  EXPECT_EQ(find_game_builds(dir.path), (std::vector<std::uint32_t>{45, 123}));
  TempDir empty;
  EXPECT_FALSE(find_game_builds(empty.path));
}

}  // namespace
