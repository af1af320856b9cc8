// The renderer asset cache: map eviction by insertion, keys as given, icon sets keyed by their source
// build and shared when equal, fonts once per build, and the lock-free loading of the shared forms.
#include "quillhaven/replay/assets/asset_cache.hpp"

#include "fake_builds.hpp"
#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace quillhaven::replay::assets;
using namespace quillhaven::app::textures;
using namespace renderer_assets_test;
using krev_core::GameVersion;

// Prepares a store whose index names builds 300 and 200, and gives the tests caches that record
// their loader calls. The two dump folders stay empty: their files come from the in-memory builds
// handed to make_cache.
class CacheFixture : public ::testing::Test {
 protected:
  CacheFixture() {
    std::ofstream(store.path() / "builds.toml") << "[[builds]]\nversion = \"14.3.0\"\nbuild = 300\ndir = \"dump\"\n"
                                                   "dumped_at = \"x\"\n\n[[builds]]\nversion = \"14.2.0\"\n"
                                                   "build = 200\ndir = \"old\"\ndumped_at = \"x\"\n";
    // The fake open_dump refuses a folder that is not on disk, so without these directories
    // neither build could lend icons or fonts.
    std::filesystem::create_directories(store.path() / "dump");
    std::filesystem::create_directories(store.path() / "old");
  }
  RendererAssetCache make_cache() {
    // A new cache starts empty but reports to the fixture's one `calls` record. The map's keys
    // must equal the `dir` values in builds.toml, since the fake looks a dump up by its folder
    // name.
    return RendererAssetCache(
        fake_loaders(calls, {{"dump", build_vfs("dump", true)}, {"old", build_vfs("old", true)}}));
  }

  krev_core::TempDir store{"qh-assets"};
  // Held by shared_ptr because the loader lambdas copy the pointer; the test and the cache then
  // see the same record.
  std::shared_ptr<LoaderCalls> calls = std::make_shared<LoaderCalls>();
  const BuildVfs a = build_vfs("a", true);
  const VersionKey va = GameVersion{14, 1, 0, 100};
};

// Names from oldest to newest insertion, so the front is the next one to be evicted.
std::vector<std::string> order_names(const RendererAssetCache& cache) {
  std::vector<std::string> names;
  for (const auto& key : cache.map_order()) names.push_back(key.map_name);
  return names;
}

TEST_F(CacheFixture, KeepsTheLastEightMapsInOrderOfInsertion) {
  auto cache = make_cache();
  // Ten inserts into room for eight: m8 pushes out m0 and m9 pushes out m1, which leaves m2 to m9.
  for (int i = 0; i < 10; ++i) cache.map_data("m" + std::to_string(i), a, va);
  EXPECT_EQ(order_names(cache), (std::vector<std::string>{"m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"}));
  EXPECT_FALSE(cache.cached_map_data({va, "m1"}));
  // A hit loads nothing and does not move the key: the next new map still evicts m2.
  cache.map_data("m2", a, va);
  // Still the ten loads of the loop, so the repeated m2 came from the cache.
  EXPECT_EQ(calls->maps.size(), 10U);
  // m0 was evicted earlier, so this is the eleventh load. It removes m2 although m2 was asked for
  // a moment ago, which tells insertion order from least recently used.
  cache.map_data("m0", a, va);
  EXPECT_EQ(calls->maps.size(), 11U);
  EXPECT_EQ(order_names(cache), (std::vector<std::string>{"m3", "m4", "m5", "m6", "m7", "m8", "m9", "m0"}));
}

TEST_F(CacheFixture, MapKeysAreTheNameAsGivenAndTheVersion) {
  auto cache = make_cache();
  const MapData plain = cache.map_data("12_harbor", a, va);
  // The prefix is not stripped, so the same map asked for with and without "spaces/" takes two
  // entries and two loads.
  cache.map_data("spaces/12_harbor", a, va);
  cache.map_data("12_harbor", a, std::nullopt);
  cache.map_data("12_harbor", build_vfs("b", true), std::nullopt);  // an unversioned build shares the entry
  // Four requests, three loads: the last one has the same name and the same empty version as the
  // third, so build b's files are not read.
  EXPECT_EQ(calls->maps, (std::vector<std::string>{"12_harbor:a", "spaces/12_harbor:a", "12_harbor:a"}));
  ASSERT_TRUE(plain.image);
  // The loader gave the three bytes 10, 20, 30; the cache hands out four per pixel, with alpha
  // filled in as 255.
  EXPECT_EQ(plain.image->data, (std::vector<std::uint8_t>{10, 20, 30, 255}));
  // The fake metadata is 100 times the length of the name, and "12_harbor" has 9 characters.
  EXPECT_EQ(plain.info, MapInfo{900});
  // The image is handed out shared, not copied.
  EXPECT_EQ(cache.map_data("12_harbor", a, va).image, plain.image);
}

TEST_F(CacheFixture, BuildsBorrowingFromOneDumpGetTheVerySameSets) {
  auto cache = make_cache();
  const VersionKey vb = GameVersion{14, 0, 0, 90};
  // Neither x nor y has GUI icons, so both resolve to build 300 in folder "dump". The entry is
  // keyed by that donor and not by va or vb, which is why the second call loads nothing.
  const auto first = cache.ship_icons(build_vfs("x", false), va, store.path());
  const auto second = cache.ship_icons(build_vfs("y", false), vb, store.path());
  EXPECT_EQ(first, second);
  EXPECT_EQ(calls->icons, std::vector<std::string>{"0:dump"});
  EXPECT_EQ(cache.icon_source(build_vfs("x", false), va, store.path()).version, (GameVersion{14, 3, 0, 300}));
  // Crew skills are never borrowed: the build's own files, empty here.
  cache.crew_skill_icons(build_vfs("x", false), va);
  EXPECT_EQ(calls->icons.back(), "10:x");
}

TEST_F(CacheFixture, EveryKindIsLoadedOncePerSourceBuild) {
  auto cache = make_cache();
  const BuildIconSets first = load_build_icon_sets(cache, a, va, std::nullopt);
  const BuildIconSets again = load_build_icon_sets(cache, a, va, std::nullopt);
  // Compares the pointers, so it holds only if the second call returned the very same set and not
  // an equal copy.
  EXPECT_EQ(first.signal_flags, again.signal_flags);
  EXPECT_EQ(first.ships->at("icon").data[0], static_cast<std::uint8_t>(IconKind::Ship));
  EXPECT_EQ(first.crew_skills->at("icon").data[0], static_cast<std::uint8_t>(IconKind::CrewSkill));
  // The list is in order of loading, where kind 10, the crew skills, comes before 8 and 9. Eleven
  // entries after two full rounds mean that the second round loaded nothing.
  EXPECT_EQ(calls->icons,
            (std::vector<std::string>{"0:a", "1:a", "2:a", "3:a", "4:a", "5:a", "6:a", "7:a", "10:a", "8:a", "9:a"}));
}

TEST_F(CacheFixture, EqualSetsOfTwoBuildsAreKeptOnce) {
  auto cache = make_cache();
  // Makes the fake draw b's icons as if its tag were "a". Both builds are still loaded under their
  // own versions, and only the comparison of contents can join them.
  calls->same_icons_as["b"] = "a";
  const auto of_a = cache.ship_icons(a, va, std::nullopt);
  const auto of_b = cache.ship_icons(build_vfs("b", true), GameVersion{14, 2, 0, 5}, std::nullopt);
  const auto of_c = cache.ship_icons(build_vfs("c", true), GameVersion{14, 2, 0, 6}, std::nullopt);
  EXPECT_EQ(of_a, of_b);
  EXPECT_NE(of_a, of_c);
  // Another kind never shares with ships, even with equal content.
  calls->same_icons_as.clear();
  EXPECT_NE(cache.plane_icons(a, va, std::nullopt), of_a);
  // Unversioned requests share one entry per kind.
  const auto unversioned = cache.ship_icons(build_vfs("d", true), std::nullopt, std::nullopt);
  EXPECT_EQ(cache.ship_icons(build_vfs("e", true), std::nullopt, std::nullopt), unversioned);
}

TEST(IconSetEquality, ASingleByteOrSizeMakesSetsDiffer) {
  IconSet base;
  // Two pixels by one at four bytes each, hence eight bytes.
  base["a"] = {2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  base["b"] = {1, 1, {9, 9, 9, 9}};
  IconSet byte = base;
  byte["b"].data[3] = 8;
  IconSet size = base;
  // Turning 2x1 into 1x2 keeps the eight bytes as they are, so only a comparison that includes the
  // dimensions sees the difference.
  size["a"].width = 1;
  size["a"].height = 2;
  IconSet name = base;
  // The same picture moves from "b" to "c": the number of icons and the pixels stay equal and just
  // the name differs.
  name["c"] = name["b"];
  name.erase("b");
  EXPECT_TRUE(same_icon_sets(base, IconSet(base)));
  EXPECT_EQ(icon_set_fingerprint(base), icon_set_fingerprint(IconSet(base)));
  for (const IconSet* other : {&byte, &size, &name}) {
    EXPECT_FALSE(same_icon_sets(base, *other));
    EXPECT_NE(icon_set_fingerprint(base), icon_set_fingerprint(*other));
  }
}

TEST_F(CacheFixture, FontsAreLoadedOncePerBuildWithTheDumpsAsFallbacks) {
  auto cache = make_cache();
  const GameFonts first = cache.game_fonts(a, va, store.path());
  const GameFonts again = cache.game_fonts(build_vfs("other", true), va, store.path());
  // One load for two calls, because the version is the key and the differing file system of the
  // second call is ignored. The fallbacks run from the highest build down: 300 in "dump", then 200
  // in "old".
  EXPECT_EQ(calls->fonts, std::vector<std::string>{"a<-dump,old"});
  EXPECT_EQ(first.primary_data, again.primary_data);  // copies share the bytes
  // An absent version is a key of its own, so this loads again; without a store folder nothing
  // follows the arrow.
  cache.game_fonts(a, std::nullopt, std::nullopt);
  EXPECT_EQ(calls->fonts.back(), "a<-");
}

TEST_F(CacheFixture, SharedFormsFillTheCacheTheLockedOnesRead) {
  LockedAssetCache shared(fake_loaders(calls));
  const MapData map = RendererAssetCache::map_data_shared(shared, "m", a, va);
  const GameFonts fonts = RendererAssetCache::game_fonts_shared(shared, a, va, std::nullopt);
  EXPECT_EQ(RendererAssetCache::map_data_shared(shared, "m", a, va).image, map.image);
  // Taken after the last of the static calls has returned, and held while the cache inside is used
  // directly.
  std::lock_guard lock(shared.mutex);
  EXPECT_EQ(shared.cache->map_data("m", a, va).image, map.image);
  EXPECT_EQ(shared.cache->game_fonts(a, va, std::nullopt).primary_data, fonts.primary_data);
  // Three requests for the map and two for the fonts, through both kinds of access, cost one load
  // each.
  EXPECT_EQ(calls->maps.size(), 1U);
  EXPECT_EQ(calls->fonts.size(), 1U);
}

}  // namespace
