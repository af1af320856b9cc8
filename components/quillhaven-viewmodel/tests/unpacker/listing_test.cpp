/*
 * Checks the views over a virtual file system: the flat file listing with its filter, the file
 * tree, the listing of one folder, the kind shown for a name, and opening content/assets.bin. Most
 * tests build a small memory file system, wrap it in a VirtualPath and compare exact paths, sizes
 * and order. FlakyFs adds metadata failures to such a tree. One test runs on sample game data,
 * when present, and compares the listing with a plain recursive walk through path handles.
 */
#include "quillhaven_viewmodel/unpacker/listing.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "krev_core/panic.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace quillhaven_viewmodel::unpacker {
namespace {

using dovuzeruro::data::FileSystem;
using dovuzeruro::data::MemoryFs;
using dovuzeruro::data::Metadata;
using dovuzeruro::data::VfsReader;

// A memory file system whose metadata fails for chosen paths.
class FlakyFs final : public FileSystem {
 public:
  FlakyFs(const std::map<std::string, std::vector<std::uint8_t>>& files, std::set<std::string> broken)
      : inner_(files), broken_(std::move(broken)) {}
  std::expected<std::vector<std::string>, VfsError> read_dir(std::string_view path) const override {
    return inner_.read_dir(path);
  }
  std::expected<VfsReader, VfsError> open_file(std::string_view path) const override { return inner_.open_file(path); }
  std::expected<Metadata, VfsError> metadata(std::string_view path) const override {
    // The path arrives with a leading "/", so the broken set is spelled "/dir" while the file map
    // says "dir/x". Just the metadata fails: read_dir still works on the same folder, so a walk
    // that ignored the failure would find its children.
    if (broken_.contains(std::string(path))) return std::unexpected(VfsError::other("broken", std::string(path)));
    return inner_.metadata(path);
  }
  std::expected<bool, VfsError> exists(std::string_view path) const override { return inner_.exists(path); }

 private:
  MemoryFs inner_;
  std::set<std::string> broken_;
};

VirtualPath three_files() {
  return VirtualPath(std::make_shared<MemoryFs>(
      std::map<std::string, std::vector<std::uint8_t>>{{"a.xml", {1, 2}}, {"gui/b.xml", {1}}, {"gui/sub/c.txt", {}}}));
}

TEST(FileListing, WalksDepthFirstAndFilters) {
  const auto listing = FileListing::build(three_files());
  ASSERT_EQ(listing.count(), 3U);
  EXPECT_EQ(listing.path_text(0), "/a.xml");
  EXPECT_EQ(listing.path_text(1), "/gui/b.xml");
  EXPECT_EQ(listing.path_text(2), "/gui/sub/c.txt");
  EXPECT_EQ(listing.size(0), 2U);

  using Indexes = std::vector<std::uint32_t>;
  const std::vector<std::pair<std::string, Indexes>> cases{
      {"*.xml", {0, 1}}, {"gui/*.xml", {}}, {"/gui/*", {1, 2}}, {"gui", {1, 2}}, {"GUI", {}},
      {"", {0, 1, 2}},   {"[abc", {}},      {"/a.x***", {}},    {"[a", {}},      {"?", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(listing.filter(text), expected) << text;
  // A null pattern means no filter, so each index is returned.
  EXPECT_EQ(listing.matching_files(nullptr), (Indexes{0, 1, 2}));

  const auto file = listing.file_path(2);
  ASSERT_TRUE(file);
  // The path handle has no leading "/", unlike path_text.
  EXPECT_EQ(file->as_str(), "gui/sub/c.txt");
  // Valid indexes are 0 to 2; an index equal to the count panics.
  EXPECT_THROW((void)listing.path_text(3), krev_core::Panic);
  EXPECT_THROW((void)listing.file_path(3), krev_core::Panic);
}

// The paths lie back to back in one buffer: text that only occurs across the end of one path and the
// start of the next matches neither.
TEST(FileListing, SubstringFilterStaysInsideEachPath) {
  const auto listing = FileListing::build(VirtualPath(std::make_shared<MemoryFs>(
      std::map<std::string, std::vector<std::uint8_t>>{{"d/x", {}}, {"d/y/x/a", {}}, {"e", {}}})));
  ASSERT_EQ(listing.path_text(0), "/d/x");
  ASSERT_EQ(listing.path_text(1), "/d/y/x/a");
  ASSERT_EQ(listing.path_text(2), "/e");
  using Indexes = std::vector<std::uint32_t>;
  // The joined buffer reads "/d/x/d/y/x/a/e". "x/" first occurs at offset 3, across the end of
  // path 0, so that hit must be dropped and the search must go on to offset 9 inside path 1.
  // "x/d", "a/e" and "/d/x/d" occur just across a seam and match nothing.
  const std::vector<std::pair<std::string, Indexes>> cases{
      {"x/", {1}}, {"x/d", {}}, {"/d/", {0, 1}}, {"a/e", {}}, {"/e", {2}}, {"/", {0, 1, 2}}, {"/d/x/d", {}}, {"a", {1}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(listing.filter(text), expected) << text;
}

TEST(FileListing, FailedMetadataListsTheEntryWithoutSize) {
  auto fs = std::make_shared<FlakyFs>(
      std::map<std::string, std::vector<std::uint8_t>>{{"a.bin", {1}}, {"dir/x", {}}, {"dir/y", {}}, {"z", {}}},
      std::set<std::string>{"/a.bin", "/dir"});
  const auto listing = FileListing::build(VirtualPath(fs));
  // The entries are /a.bin, /dir and /z. The folder with failed metadata counts as one entry, so
  // dir/x and dir/y do not appear.
  ASSERT_EQ(listing.count(), 3U);
  EXPECT_EQ(listing.path_text(1), "/dir");  // not walked
  EXPECT_EQ(listing.size(0), std::nullopt);
  // A known size of zero stays distinct from an unknown size.
  EXPECT_EQ(listing.size(2), 0U);

  EXPECT_EQ(
      FileListing::build(VirtualPath(std::make_shared<MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{})))
          .filter(""),
      std::vector<std::uint32_t>{});
}

TEST(FileListing, DeepNestingIsCutInsteadOfExhaustingTheStack) {
  std::string deep;
  // 5000 nested folders hold the file "f", which lies below the depth limit and is left out of the
  // listing.
  for (int i = 0; i < 5000; ++i) deep += "d/";
  const VirtualPath root(
      std::make_shared<MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{{deep + "f", {}}, {"top", {}}}));
  const auto listing = FileListing::build(root);
  ASSERT_EQ(listing.count(), 1U);
  EXPECT_EQ(listing.path_text(0), "/top");
  // The tree still shows both root entries, "d" and "top"; the cut happens further down.
  EXPECT_EQ(build_file_tree(root, "").size(), 2U);
}

// The listing's walk, step by step through the handles.
void walk_handles(const VirtualPath& dir, const std::string& prefix,
                  std::vector<std::pair<std::string, std::optional<std::uint64_t>>>& out) {
  auto children = dir.read_dir();
  if (!children) return;
  for (const VirtualPath& child : *children) {
    const std::string_view name = child.filename();
    // Following "." or ".." would lead the recursion back to folders it is already in.
    if (name.empty() || name == "." || name == "..") continue;
    const auto metadata = child.metadata();
    const std::string path = prefix + "/" + std::string(name);
    // An entry is entered only if its metadata was read and says folder; one with failed metadata
    // is kept as a file of unknown size.
    if (metadata && metadata->is_dir()) {
      walk_handles(child, path, out);
    } else {
      out.emplace_back(path, metadata ? std::optional(metadata->len) : std::nullopt);
    }
  }
}

// The walk asks the file system by name; on a game build's own file systems (packages below an overlay,
// and assets.bin) it must list what walking the handles lists.
TEST(FileListing, SampleBuildListsWhatWalkingTheHandlesLists) {
  const auto& root = qh_test_paths::sample_dir();
  const auto builds = dovuzeruro::data::find_game_builds(root);
  // Without sample data there is nothing to compare, so the test is skipped, not failed.
  if (!builds || builds->empty()) GTEST_SKIP() << "sample data missing";
  const auto game = dovuzeruro::data::build_game_vfs(root, builds->front(), true);
  ASSERT_TRUE(game);
  const auto assets = open_assets_bin_vfs(*game);
  ASSERT_TRUE(assets) << assets.error().to_string();
  // The third source is a subfolder: its listed paths start at that folder, not at the root of the
  // build.
  for (const VirtualPath& source : {*game, *assets, *game->join("content")}) {
    std::vector<std::pair<std::string, std::optional<std::uint64_t>>> expected;
    walk_handles(source, "", expected);
    const auto listing = FileListing::build(source);
    // Stops here on a mismatch, because the loop below indexes expected with the listing's count.
    // The next check keeps two empty listings from passing.
    ASSERT_EQ(listing.count(), expected.size());
    ASSERT_GT(listing.count(), 0U);
    for (std::uint32_t i = 0; i < listing.count(); ++i) {
      ASSERT_EQ(listing.path_text(i), expected[i].first);
      ASSERT_EQ(listing.size(i), expected[i].second) << expected[i].first;
    }
  }
}

TEST(FileKind, ByLastExtensionExactly) {
  // Only the text after the last dot counts, and case matters: "a.tar.xml" is XML but "A.XML" is a
  // plain File. ".fx" counts as having an extension, while "dot." has an empty one.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"a.tar.xml", "XML"}, {"A.XML", "File"}, {"x.primitives_processed", "Mesh"}, {".fx", "Shader"},
      {"noext", "File"},    {"dot.", "File"},  {"r.velreplay", "Replay"},          {"s.wem", "Audio"}};
  for (const auto& [name, kind] : cases) EXPECT_EQ(file_kind_for_name(name), kind) << name;
}

TEST(FileTree, SortsChildrenByNameBytes) {
  const VirtualPath root(
      std::make_shared<MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{{"a/x.txt", {}}, {"B", {}}}));
  const auto tree = build_file_tree(root, "");
  ASSERT_EQ(tree.size(), 2U);
  // Byte order puts "B" (0x42) before "a" (0x61), even though "a" is a folder; the tree does not
  // put folders first.
  EXPECT_EQ(tree[0].name, "B");
  EXPECT_EQ(tree[0].path, "/B");
  EXPECT_TRUE(tree[0].children.empty());
  ASSERT_EQ(tree[1].children.size(), 1U);
  EXPECT_EQ(tree[1].children[0].path, "/a/x.txt");
}

TEST(ListDirectory, FoldersFirstThenByLowerCasedName) {
  const VirtualPath root(std::make_shared<MemoryFs>(
      std::map<std::string, std::vector<std::uint8_t>>{{"B", {1, 2, 3}}, {"a", {}}, {"z/inner", {}}}));
  // The empty path and repeated slashes name the root too.
  for (std::string_view path : {"", "/", "//"}) {
    const auto entries = list_directory(root, path);
    ASSERT_EQ(entries.size(), 3U) << path;
    EXPECT_EQ(entries[0].name, "z");
    EXPECT_TRUE(entries[0].is_dir);
    EXPECT_EQ(entries[0].size, std::nullopt);
    // Files compare by lower-cased name, so "a" precedes "B"; by bytes it would be the other way
    // round. The folder "z" leads despite its name.
    EXPECT_EQ(entries[1].name, "a");
    EXPECT_EQ(entries[2].name, "B");
    EXPECT_EQ(entries[2].size, 3U);
  }
  EXPECT_EQ(list_directory(root, "/z").size(), 1U);
  // An unknown folder gives an empty list, not an error.
  EXPECT_TRUE(list_directory(root, "missing").empty());
}

TEST(AssetsBin, ErrorsNameThePathWithoutTheCause) {
  // This tree has no content/assets.bin, and the failed open is reported as Unreadable.
  const auto missing = open_assets_bin_vfs(three_files());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, AssetsBinLoadError::Kind::Unreadable);
  EXPECT_EQ(missing.error().to_string(), "content/assets.bin could not be read");

  // The file exists here but its three bytes do not parse, which gives the other kind of error.
  const VirtualPath junk(
      std::make_shared<MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{{"content/assets.bin", {1, 2, 3}}}));
  const auto bad = open_assets_bin_vfs(junk);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, AssetsBinLoadError::Kind::Unparsable);
  EXPECT_EQ(bad.error().to_string(), "content/assets.bin could not be parsed");
  // Built by hand to check the third message; the detail "x" does not show up in the text.
  EXPECT_EQ((AssetsBinLoadError{AssetsBinLoadError::Kind::Missing, "x"}.to_string()),
            "the build has no content/assets.bin");
}

}  // namespace
}  // namespace quillhaven_viewmodel::unpacker
