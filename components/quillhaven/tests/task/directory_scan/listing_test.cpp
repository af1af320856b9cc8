// Which indexed replays a listing of their folder finds gone, over real folders in a temporary directory.

#include "quillhaven/task/directory_scan/listing.hpp"

#include "krev_core/temp_dir.hpp"
#include "quillhaven_config/tables/path_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <unordered_set>

namespace quillhaven::task::directory_scan {
namespace {

namespace fs = std::filesystem;

struct Folder {
  krev_core::TempDir dir;
  fs::path path = dir.path() / "replays";
  Folder() { fs::create_directories(path); }
  // The path texts the index holds for `names` in this folder.
  std::unordered_set<std::string> texts(const std::vector<std::string>& names) const {
    std::unordered_set<std::string> out;
    for (const auto& name : names) out.insert(quillhaven_config::tables::path_to_text(path / name));
    return out;
  }
  std::vector<std::string> sorted(std::vector<std::string> names) const {
    std::vector<std::string> out;
    for (const auto& name : names) out.push_back(quillhaven_config::tables::path_to_text(path / name));
    std::sort(out.begin(), out.end());
    return out;
  }
  void make(const std::string& name) const { std::ofstream(path / name) << "replay"; }
};

std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back("r" + std::to_string(i) + ".krevreplay");
  return out;
}

TEST(GoneReplayPaths, AWholeListingFindsTheGoneFilesAndAPartialOneNone) {
  Folder folder;
  folder.make("a.krevreplay");
  folder.make("b.krevreplay");
  const auto indexed = folder.texts({"a.krevreplay", "b.krevreplay", "c.krevreplay"});
  EXPECT_EQ(gone_replay_paths(folder.path, indexed), folder.sorted({"c.krevreplay"}));

  // The listing stops with an error after its first entry: c is gone, but a listing cut short proves nothing.
  const GoneRule cut{[](const fs::path&) {
    return FolderNames{{"a.krevreplay"}, std::make_error_code(std::errc::io_error)};
  }};
  EXPECT_EQ(gone_replay_paths(folder.path, indexed, cut), std::vector<std::string>{});
  const GoneRule whole{[](const fs::path&) { return FolderNames{{"a.krevreplay", "b.krevreplay"}, {}}; }};
  EXPECT_EQ(gone_replay_paths(folder.path, indexed, whole), folder.sorted({"c.krevreplay"}));
  // A folder that holds no replay (nothing mounted, or emptied) gives none either.
  const GoneRule no_replay{[](const fs::path&) { return FolderNames{{"notes.txt"}, {}}; }};
  EXPECT_EQ(gone_replay_paths(folder.path, indexed, no_replay), std::vector<std::string>{});
}

// A name that is not UTF-8 is found under the text the index stores for it; the text an older version stored,
// with U+FFFD in its place, names no file and goes.
TEST(GoneReplayPaths, ANameThatIsNotUtf8IsFoundUnderItsText) {
  Folder folder;
  const std::string odd = "caf\xe9.krevreplay";
  folder.make(odd);
  ASSERT_TRUE(fs::exists(folder.path / odd));
  const auto indexed = folder.texts({odd});
  EXPECT_EQ(gone_replay_paths(folder.path, indexed), std::vector<std::string>{});
  const std::string lossy = (folder.path / "caf\xEF\xBF\xBD.krevreplay").string();
  EXPECT_EQ(gone_replay_paths(folder.path, {lossy}), std::vector<std::string>{lossy});
}

// More than a few records gone at once and most of the folder's: kept, unless the rule allows it.
TEST(GoneReplayPaths, MostOfAFolderGoneAtOnceIsKept) {
  const struct Case {
    const char* name;
    int records;  // r0..: indexed, of which r0..present-1 are there
    int present;
    bool mass_removal;
    int gone;  // r<present>..r<present+gone-1> found gone
  } cases[] = {
      {"a share not mounted, its mount point holding one replay", 51, 1, false, 0},
      {"the same, re-indexed on purpose", 51, 1, true, 50},
      {"a few gone, most of the folder", 10, 0, false, 0},  // no replay left: none either way
      {"ten gone, most of the folder", 12, 2, false, 10},
      {"eleven gone, most of the folder", 12, 1, false, 0},
      {"eleven gone, half the folder", 22, 11, false, 11},
      {"twelve gone, more than half", 22, 10, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    for (const auto& name : numbered(0, c.present)) folder.make(name);
    if (c.present == 0) folder.make("notes.txt");
    const auto indexed = folder.texts(numbered(0, c.records));
    const auto gone = gone_replay_paths(folder.path, indexed, GoneRule{{}, c.mass_removal});
    EXPECT_EQ(gone, c.gone == 0 ? std::vector<std::string>{} : folder.sorted(numbered(c.present, c.present + c.gone)));
  }
}

}  // namespace
}  // namespace quillhaven::task::directory_scan
