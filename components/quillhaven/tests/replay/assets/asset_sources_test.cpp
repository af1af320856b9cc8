// Icons and fonts from other dumped builds: the donor, the font order, the version of a donor and every
// fallback to the build's own files.
#include "quillhaven/replay/assets/asset_sources.hpp"

#include "fake_builds.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using namespace quillhaven::replay::assets;
using namespace renderer_assets_test;
using krev_core::GameVersion;

// One [[builds]] table of the index. The version is free text, so that tests can write short or
// malformed ones.
struct Entry {
  std::string version;
  std::uint32_t build;
  std::string dir;
};

// A game-data folder with builds.toml listing `entries`; every entry's folder exists unless `deleted`.
class StoreFixture : public ::testing::Test {
 protected:
  // Replaces builds.toml on each call, while folders and `dumps` from earlier calls remain. Names
  // in `deleted` are still listed in the index but get no folder, as if the dump had been removed
  // afterwards.
  void write_index(const std::vector<Entry>& entries, const std::vector<std::string>& deleted = {}) {
    std::ofstream out(store.path() / "builds.toml");
    for (const auto& e : entries) {
      out << "[[builds]]\nversion = \"" << e.version << "\"\nbuild = " << e.build << "\ndir = \"" << e.dir
          << "\"\ndumped_at = \"2024-01-01\"\n\n";
      // A path with ".." is left out so that the test creates nothing outside its temporary
      // directory.
      if (e.dir.find("..") == std::string::npos && std::find(deleted.begin(), deleted.end(), e.dir) == deleted.end()) {
        std::filesystem::create_directories(store.path() / e.dir);
      }
      // Deleted entries are registered too: it is the missing folder that makes the opener refuse
      // them, not a missing build.
      dumps.emplace(e.dir, build_vfs(e.dir, true));
    }
  }
  // The loaders take a copy of `dumps`, so write_index has to run before this; entries added later
  // are unknown to an opener already made.
  DumpOpener opener() { return fake_loaders(std::make_shared<LoaderCalls>(), dumps).open_dump; }
  // Runs the font lookup afresh and reduces the sources to their tags, in the order in which the
  // fonts would be tried.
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
  // This local build does have GUI icons, unlike the fixture's `own`. That alone decides the
  // matter, even with a newer, readable dump in the index.
  const auto source = resolve_icon_source(build_vfs("own", true), own_version, store.path(), opener());
  EXPECT_EQ(tag_of(source.fs), "own");
  EXPECT_EQ(source.version, own_version);
}

TEST_F(StoreFixture, BorrowsFromTheLastOfTheHighestBuildsAndOrdersFontsNewestFirst) {
  // Two entries share the highest build number, 300. The later one lends the icons, while the font
  // order keeps the two as the index has them, b300a before b300b.
  write_index({{"14.1.0", 100, "b100"}, {"14.3.0", 300, "b300a"}, {"14.3", 300, "b300b"}, {"14.2.0", 200, "b200"}});
  qh_test::LogCapture log({"quillhaven::replay::renderer"});
  const auto source = resolve_icon_source(own, own_version, store.path(), opener());
  EXPECT_EQ(tag_of(source.fs), "b300b");
  EXPECT_EQ(source.version, (GameVersion{14, 3, 0, 300}));  // two numbers: patch 0
  EXPECT_EQ(font_tags(), (std::vector<std::string>{"b300a", "b300b", "b200", "b100"}));
  // The font lookup ran under the same capture, so a single event also shows that it logged
  // nothing to this logger.
  ASSERT_EQ(log.events().size(), 1U);
  EXPECT_EQ(log.events()[0].level, spdlog::level::info);
  EXPECT_EQ(log.events()[0].message,
            "renderer build ships no GUI icons; borrowing icons from newest dump own_build=50 borrowed_build=300");
}

TEST_F(StoreFixture, ADonorVersionWithoutALeadingNumberIsAbsent) {
  // "x" cannot be read as a number, so the donor has no version, yet its build number 400 still
  // makes it the newest and its files are used.
  write_index({{"x.1", 400, "b400"}});
  qh_test::LogCapture log({"quillhaven::replay::renderer"});
  const auto source = resolve_icon_source(own, std::nullopt, store.path(), opener());
  EXPECT_EQ(tag_of(source.fs), "b400");
  EXPECT_EQ(source.version, std::nullopt);
  ASSERT_EQ(log.events().size(), 1U);
  // Both values are absent, and an absent version leaves nothing after the equals sign, not a
  // zero.
  EXPECT_EQ(log.events()[0].message,
            "renderer build ships no GUI icons; borrowing icons from newest dump own_build= borrowed_build=");
}

TEST_F(StoreFixture, FallsBackToTheOwnFilesWhenNothingCanBeBorrowed) {
  // No folder at all.
  EXPECT_EQ(tag_of(resolve_icon_source(own, own_version, std::nullopt, opener()).fs), "own");
  // Icons have the build itself to fall back on; for fonts the answer to a missing store is an
  // empty list.
  EXPECT_TRUE(font_fallback_sources(std::nullopt, opener()).empty());
  // No index yet.
  EXPECT_EQ(tag_of(resolve_icon_source(own, own_version, store.path(), opener()).fs), "own");
  // A folder name that is not valid text.
  EXPECT_EQ(tag_of(resolve_icon_source(own, own_version, store.path() / "\xFF", opener()).fs), "own");
  // The newest dump was deleted after the index was written: own icons, and no font source for it.
  write_index({{"14.2.0", 200, "b200"}, {"14.3.0", 300, "b300"}}, {"b300"});
  // The search stops at the highest build: with b300 gone it returns to the own files and does not
  // go on to b200.
  const auto source = resolve_icon_source(own, own_version, store.path(), opener());
  EXPECT_EQ(tag_of(source.fs), "own");
  EXPECT_EQ(source.version, own_version);
  // Fonts differ here, since each source is tried for itself: b300 is skipped and b200 stays.
  EXPECT_EQ(font_tags(), std::vector<std::string>{"b200"});
}

TEST_F(StoreFixture, AnIndexThatIsNotTomlOrLeadsOutsideTheStoreGivesNothing) {
  { std::ofstream(store.path() / "builds.toml") << "[[builds]\nthis is = = not toml"; }
  // A file that fails to parse counts as an empty index and raises no error to the caller.
  EXPECT_EQ(tag_of(resolve_icon_source(own, own_version, store.path(), opener()).fs), "own");
  EXPECT_TRUE(font_tags().empty());
  std::filesystem::create_directories(store.path() / "inner");
  // One entry climbs out of the store and the other lies a level too deep. Neither serves as a
  // source, for icons or for fonts.
  write_index({{"14.3.0", 300, "../escape"}, {"14.2.0", 200, "inner/b200"}});
  EXPECT_EQ(tag_of(resolve_icon_source(own, own_version, store.path(), opener()).fs), "own");
  EXPECT_TRUE(font_tags().empty());
}

// Builds dumped into a real game-data store: their files in the content store, their metadata.toml and
// their index entries, as a dump leaves them. The donor holds the sample installation's minimap icons.
class DumpedStore : public ::testing::Test {
 protected:
  // Stores the tag and the sample icons by content, records what put returned under each file's
  // path, and then lists the build in the index. It returns void because gtest's ASSERT macros
  // leave the function with a plain return.
  void dump(const std::string& version, std::uint32_t build, const std::string& tag, bool complete = true) {
    krev_data_mgr::BuildMetadata metadata;
    metadata.version = version;
    metadata.build = build;
    // Builds share one "common" folder, so the icons that a second dump stores again have the same
    // content as the first one's.
    const auto put = [&](const std::string& bytes) {
      return *krev_data_mgr::CasStore::put(cache.path() / "common", bytes);
    };
    // Gives a dumped build the same "tag" file as the in-memory ones, so that tag_of can tell them
    // apart.
    metadata.files["tag"] = put(tag);
    const auto icons = qh_test_paths::sample_dir() / "unpacked";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(icons / "gui/fla/minimap")) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      // Paths are made relative to "unpacked" and written with forward slashes, which yields names
      // such as the one in kProbeIcon. With any other root the build would seem to have no icons.
      metadata.files[std::filesystem::relative(entry.path(), icons).generic_string()] =
          put(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // For example "14.3.0_300"; the interrupted-dump test spells this name out, so the two must
    // agree.
    const std::string dir = version + "_" + std::to_string(build);
    std::filesystem::create_directories(cache.path() / dir);
    // A folder without metadata.toml is what an interrupted dump leaves.
    if (complete) {
      ASSERT_TRUE(metadata.save(cache.path() / dir / "metadata.toml"));
    }
    // The index is a member and keeps the earlier dumps, so each save lists them all. An
    // incomplete dump is listed as well, and only its missing metadata.toml gives it away.
    index.upsert({version, build, dir, "2024-01-01T00:00:00+00:00[UTC]"});
    ASSERT_TRUE(index.save(cache.path() / "builds.toml"));
  }

  krev_core::TempDir cache{"qh-dumped"};
  krev_data_mgr::BuildsIndex index;
  const BuildVfs own = build_vfs("own", false);
  const VersionKey own_version = GameVersion{14, 1, 0, 50};
};

TEST_F(DumpedStore, ABuildWithoutIconsBorrowsTheProgramsIconsFromADumpedBuild) {
  dump("14.3.0", 300, "dumped");
  // Checks the sample data first; without the probe icon the donor would be passed over and the
  // failure below would mislead.
  ASSERT_TRUE(std::filesystem::exists(qh_test_paths::sample_dir() / "unpacked" / kProbeIcon));

  const auto source = resolve_icon_source(own, own_version, cache.path(), open_dumped_build_files);
  EXPECT_EQ(tag_of(source.fs), "dumped");
  EXPECT_EQ(source.version, (GameVersion{14, 3, 0, 300}));

  // The program's loaders draw real icons out of the dump's stored files.
  RendererAssetCache assets(minimap_asset_loaders(open_dumped_build_files));
  // `own` has no icon files, so a set that is not empty can only have been drawn from the dump.
  const auto ships = assets.ship_icons(own, own_version, cache.path());
  ASSERT_TRUE(ships);
  EXPECT_FALSE(ships->empty());
}

TEST_F(DumpedStore, AnInterruptedDumpIsNoSource) {
  dump("14.2.0", 200, "b200");
  dump("14.3.0", 300, "b300", false);

  // The folder exists and is in the index, but without metadata.toml the opener gives nothing.
  EXPECT_EQ(open_dumped_build_files(cache.path() / "14.3.0_300"), std::nullopt);
  // Build 300 is still the newest by number, so the icons return to the own files although b200 is
  // complete.
  EXPECT_EQ(tag_of(resolve_icon_source(own, own_version, cache.path(), open_dumped_build_files).fs), "own");
  std::vector<std::string> fonts;
  for (const auto& fs : font_fallback_sources(cache.path(), open_dumped_build_files)) fonts.push_back(tag_of(fs));
  EXPECT_EQ(fonts, std::vector<std::string>{"b200"});
}

}  // namespace
