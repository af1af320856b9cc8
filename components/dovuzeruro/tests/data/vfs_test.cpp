/*
 * Exercises virtual paths over in-memory file systems: joining, reading, listing, walking and
 * layering. A path pairs a shared file system with a text that as_str() gives without a leading
 * slash, while the file system itself is called with one. Failures come back as values, so the
 * tests compare error kinds or texts. Walking is run over a wrapper that refuses one folder, and
 * layering over two memory file systems with overlapping files.
 */
#include "dovuzeruro/data/vfs.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace {

using namespace dovuzeruro::data;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Folders are not entries of their own: a key such as "gui/a.txt" is what makes "gui" exist.
VirtualPath memory_root(const std::map<std::string, std::vector<std::uint8_t>>& files) {
  return VirtualPath(std::make_shared<MemoryFs>(files));
}

TEST(VirtualPath, JoinsFollowingThePathRules) {
  const auto root = memory_root({});
  const auto base = root.join("gui/icons");
  ASSERT_TRUE(base);
  EXPECT_EQ(base->as_str(), "gui/icons");
  struct Case {
    const char* relative;
    const char* expected;  // null: an error
  } cases[] = {
      {"", "gui/icons"},
      {"a.png", "gui/icons/a.png"},
      {"./a/./b", "gui/icons/a/b"},
      {"..", "gui"},
      {"../../../..", ""},
      {"../../x/../y", "y"},
      {"/content/assets.bin", "content/assets.bin"},
      {"a/", nullptr},
      {"/", nullptr},
      {"a//b", nullptr},
      {"//a", nullptr},
  };
  // From "gui/icons", "../../x/../y" climbs to the root, enters x, leaves it and ends at "y".
  // Climbing past the root stays there, and a leading slash restarts from it. Empty segments are
  // refused, though a wholly empty text gives the base itself.
  for (const auto& c : cases) {
    auto joined = base->join(c.relative);
    if (!c.expected) {
      ASSERT_FALSE(joined) << c.relative;
      EXPECT_EQ(joined.error().kind, VfsErrorKind::InvalidPath) << c.relative;
      continue;
    }
    ASSERT_TRUE(joined) << c.relative;
    EXPECT_EQ(joined->as_str(), c.expected) << c.relative;
  }
  EXPECT_EQ(base->join("a.png")->file_name(), "a.png");
  EXPECT_EQ(root.file_name(), "");
}

TEST(VirtualPath, ReadsListsAndReportsKindsOfFailure) {
  const auto root = memory_root({{"gui/a.txt", bytes_of("alpha")}, {"gui/sub/b.txt", bytes_of("beta")}});
  EXPECT_EQ(root.join("/gui/a.txt")->read_bytes(), bytes_of("alpha"));

  auto reader = root.join("gui/sub/b.txt")->open_file();
  ASSERT_TRUE(reader);
  std::vector<std::uint8_t> buffer = bytes_of(">");
  // "beta" has 4 bytes, so 3 before the end is position 1. The read then appends "eta" after the
  // ">" already in the buffer.
  ASSERT_EQ(reader->seek(SeekFrom::End, -3), 1u);
  EXPECT_EQ(reader->read_to_end(buffer), 3u);
  EXPECT_EQ(buffer, bytes_of(">eta"));
  // The read left the position at 4, so going back 5 would land before the start.
  EXPECT_FALSE(reader->seek(SeekFrom::Current, -5));

  EXPECT_EQ(root.join("gui")->open_file().error().to_string(), "not a file: /gui");
  EXPECT_EQ(root.join("gui/zz")->open_file().error().kind, VfsErrorKind::NotFound);
  EXPECT_EQ(root.join("gui/a.txt")->read_dir().error().kind, VfsErrorKind::NotADirectory);
  EXPECT_EQ(root.join("nope")->read_dir().error().kind, VfsErrorKind::NotFound);
  // A missing path is an answer here, not a failure: an error result would not compare equal to
  // false.
  EXPECT_EQ(root.join("gui/zz")->exists(), false);
  EXPECT_EQ(root.join("gui/sub")->exists(), true);
  EXPECT_EQ(root.join("gui/a.txt")->metadata()->len, 5u);
  EXPECT_EQ(root.join("gui/sub")->is_dir(), true);
}

TEST(VirtualPath, WalksDepthFirstAndReportsUnlistableFolders) {
  // A file system whose "/bad" folder cannot be listed.
  struct Flaky final : FileSystem {
    // "bad/y" makes "/bad" a real folder, so a walk reports "bad" itself and fails only on listing
    // it; y never appears.
    MemoryFs inner{{{"a/x", {}}, {"bad/y", {}}, {"c", {}}}};
    [[nodiscard]] std::expected<std::vector<std::string>, VfsError> read_dir(std::string_view path) const override {
      if (path == "/bad") return std::unexpected(VfsError::other("denied", std::string(path)));
      return inner.read_dir(path);
    }
    [[nodiscard]] std::expected<VfsReader, VfsError> open_file(std::string_view p) const override {
      return inner.open_file(p);
    }
    [[nodiscard]] std::expected<Metadata, VfsError> metadata(std::string_view p) const override {
      return inner.metadata(p);
    }
    [[nodiscard]] std::expected<bool, VfsError> exists(std::string_view p) const override { return inner.exists(p); }
  };
  const VirtualPath root(std::make_shared<Flaky>());
  std::vector<std::string> seen;
  // walk() yields the error in place, right after "bad", and still goes on to "c". walk_paths()
  // keeps errors apart, so listing_text() puts them last.
  for (const auto& item : root.walk())
    seen.push_back(item ? std::string(item->as_str()) : "error: " + item.error().to_string());
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a/x", "bad", "error: denied: /bad", "c"}));
  // The listing copies the texts of a file system that lends none; a text too short to leave its string's
  // own storage must survive the listing being moved.
  auto listing = root.walk_paths();
  EXPECT_EQ(test_support::listing_text(listing),
            (std::vector<std::string>{"a", "a/x", "bad", "c", "error: denied: /bad"}));
  const PathListing moved = std::move(listing);
  EXPECT_EQ(moved.fs_path(1), "/a/x");
  // The starting folder is not listed, so index 0 is its first child, still named from the root.
  EXPECT_EQ(root.join("a")->walk_paths().fs_path(0), "/a/x");
}

TEST(OverlayFs, TakesFilesFromTheFirstLayerAndMergesFolders) {
  auto first = std::make_shared<MemoryFs>(
      std::map<std::string, std::vector<std::uint8_t>>{{"gui/a.txt", bytes_of("first")}, {"gui/only1", bytes_of("1")}});
  auto second = std::make_shared<MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{
      {"gui/a.txt", bytes_of("second!")}, {"gui/only2", bytes_of("2")}, {"content/m.model", bytes_of("m")}});
  const VirtualPath root(std::make_shared<OverlayFs>(std::vector<std::shared_ptr<const FileSystem>>{first, second}));

  EXPECT_EQ(root.join("gui/a.txt")->read_bytes(), bytes_of("first"));
  // The two texts differ in length, 5 against 7, so the size shows which layer answered.
  EXPECT_EQ(root.join("gui/a.txt")->metadata()->len, 5u);
  EXPECT_EQ(root.join("content/m.model")->read_bytes(), bytes_of("m"));
  auto listed = [](const VirtualPath& dir) {
    std::vector<std::string> names;
    // The named result keeps the list alive during the loop; value() throws if the listing failed,
    // which fails the test.
    auto children = dir.read_dir();
    for (const auto& child : children.value()) names.emplace_back(child.as_str());
    return names;
  };
  EXPECT_EQ(listed(*root.join("gui")), (std::vector<std::string>{"gui/a.txt", "gui/only1", "gui/only2"}));
  // Names follow layer order, not the alphabet: "gui" comes from the first layer, and the second
  // adds only "content".
  EXPECT_EQ(listed(root), (std::vector<std::string>{"gui", "content"}));
  EXPECT_EQ(root.join("gui/only1")->read_dir().error().kind, VfsErrorKind::NotADirectory);
  EXPECT_EQ(root.join("none")->metadata().error().kind, VfsErrorKind::NotFound);
  EXPECT_EQ(open_vfs_file(root, "/gui/only2")->size(), 1u);
}

}  // namespace
