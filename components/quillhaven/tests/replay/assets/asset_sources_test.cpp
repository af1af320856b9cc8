// Icons and fonts from other dumped builds: the donor, the font order, the version of a donor and every
// fallback to the build's own files.
#include "quillhaven/replay/assets/asset_sources.hpp"

#include "fake_builds.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace quillhaven::renderer_assets;
using namespace renderer_assets_test;
using krev_core::GameVersion;

struct Entry {
  std::string version;
  std::uint32_t build;
  std::string dir;
};

// A game-data folder with builds.toml listing `entries`; every entry's folder exists unless `deleted`.
class StoreFixture : public ::testing::Test {
 protected:
  void write_index(const std::vector<Entry>& entries, const std::vector<std::string>& deleted = {}) {
    std::ofstream out(store.path() / "builds.toml");
    for (const auto& e : entries) {
      out << "[[builds]]\nversion = \"" << e.version << "\"\nbuild = " << e.build << "\ndir = \"" << e.dir
          << "\"\ndumped_at = \"2024-01-01\"\n\n";
      if (e.dir.find("..") == std::string::npos && std::find(deleted.begin(), deleted.end(), e.dir) == deleted.end()) {
        std::filesystem::create_directories(store.path() / e.dir);
      }
      dumps.emplace(e.dir, build_vfs(e.dir, true));
    }
  }
  DumpOpener opener() { return fake_loaders(std::make_shared<LoaderCalls>(), dumps).open_dump; }
  std::vector<std::string> font_tags() {
    std::vector<std::string> tags;
    for (const auto& fs : font_fallback_sources(store.path(), opener())) tags.push_back(tag_of(fs));
    return tags;
  }

  krev_core::TempDir store{"qh-builds"};
  std::map<std::string, BuildVfs> dumps;
  const BuildVfs own = build_vfs("own", false);
  const VersionKey own_version = GameVersion{14, 1, 0, 50};
};

TEST_F(StoreFixture, ABuildWithItsOwnIconsKeepsThemWhateverTheIndexSays) {
  write_index({{"14.3.0", 300, "b300"}});
  const auto source = resolve_icon_source(build_vfs("own", true), own_version, store.path(), opener());
  EXPECT_EQ(tag_of(source.fs), "own");
  EXPECT_EQ(source.version, own_version);
}

TEST_F(StoreFixture, BorrowsFromTheLastOfTheHighestBuildsAndOrdersFontsNewestFirst) {
  write_index({{"14.1.0", 100, "b100"}, {"14.3.0", 300, "b300a"}, {"14.3", 300, "b300b"}, {"14.2.0", 200, "b200"}});
  qh_test::LogCapture log({"quillhaven::replay::renderer"});
  const auto source = resolve_icon_source(own, own_version, store.path(), opener());
  EXPECT_EQ(tag_of(source.fs), "b300b");
  EXPECT_EQ(source.version, (GameVersion{14, 3, 0, 300}));  // two numbers: patch 0
  EXPECT_EQ(font_tags(), (std::vector<std::string>{"b300a", "b300b", "b200", "b100"}));
  ASSERT_EQ(log.events().size(), 1U);
  EXPECT_EQ(log.events()[0].level, spdlog::level::info);
  EXPECT_EQ(log.events()[0].message,
            "renderer build ships no GUI icons; borrowing icons from newest dump own_build=50 borrowed_build=300");
}

TEST_F(StoreFixture, ADonorVersionWithoutALeadingNumberIsAbsent) {
  write_index({{"x.1", 400, "b400"}});
  qh_test::LogCapture log({"quillhaven::replay::renderer"});
  const auto source = resolve_icon_source(own, std::nullopt, store.path(), opener());
  EXPECT_EQ(tag_of(source.fs), "b400");
  EXPECT_EQ(source.version, std::nullopt);
  ASSERT_EQ(log.events().size(), 1U);
  EXPECT_EQ(log.events()[0].message,
            "renderer build ships no GUI icons; borrowing icons from newest dump own_build= borrowed_build=");
}

TEST_F(StoreFixture, FallsBackToTheOwnFilesWhenNothingCanBeBorrowed) {
  // No folder at all.
  EXPECT_EQ(tag_of(resolve_icon_source(own, own_version, std::nullopt, opener()).fs), "own");
  EXPECT_TRUE(font_fallback_sources(std::nullopt, opener()).empty());
  // No index yet.
  EXPECT_EQ(tag_of(resolve_icon_source(own, own_version, store.path(), opener()).fs), "own");
  // A folder name that is not valid text.
  EXPECT_EQ(tag_of(resolve_icon_source(own, own_version, store.path() / "\xFF", opener()).fs), "own");
  // The newest dump was deleted after the index was written: own icons, and no font source for it.
  write_index({{"14.2.0", 200, "b200"}, {"14.3.0", 300, "b300"}}, {"b300"});
  const auto source = resolve_icon_source(own, own_version, store.path(), opener());
  EXPECT_EQ(tag_of(source.fs), "own");
  EXPECT_EQ(source.version, own_version);
  EXPECT_EQ(font_tags(), std::vector<std::string>{"b200"});
}

TEST_F(StoreFixture, AnIndexThatIsNotTomlOrLeadsOutsideTheStoreGivesNothing) {
  { std::ofstream(store.path() / "builds.toml") << "[[builds]\nthis is = = not toml"; }
  EXPECT_EQ(tag_of(resolve_icon_source(own, own_version, store.path(), opener()).fs), "own");
  EXPECT_TRUE(font_tags().empty());
  std::filesystem::create_directories(store.path() / "inner");
  write_index({{"14.3.0", 300, "../escape"}, {"14.2.0", 200, "inner/b200"}});
  EXPECT_EQ(tag_of(resolve_icon_source(own, own_version, store.path(), opener()).fs), "own");
  EXPECT_TRUE(font_tags().empty());
}

}  // namespace
