/*
 * Checks how fire-section positions are found for a list of hulls: first from the cache file of
 * the build, then from a loader for whatever is missing, with fresh results saved again. Most
 * tests replace the loader with a harness that counts its calls, because many of the rules concern
 * when the loader must not run. Between calls the caches remember builds that failed to load and
 * hulls that could not be resolved. The last part reads real and broken asset files, runs the
 * whole path over the sample installation and checks the rotation used with the geometry.
 */
#include "krev_replay_insights/fire_chance/sections.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/models/fire_nodes_cache.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

namespace krev_replay_insights::fire_chance {
namespace {

namespace fs = std::filesystem;
using dovuzeruro::models::FireSectionCache;

// Log target the captures filter on, so messages from other code do not disturb the exact
// comparisons.
constexpr const char* kTarget = "krev_replay_insights::fire_chance::sections";

// Reads in binary mode, so the text can be compared byte for byte without newline conversion.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A loader that answers from a fixed geometry (or fails with `failure`) and records what it was asked.
struct Harness {
  // Each harness has its own caches, so tests do not affect each other, while repeated `run` calls
  // on one harness do share what was remembered.
  FireSectionCaches caches;
  std::map<std::string, std::vector<float>> geometry;
  std::optional<AssetsBinLoadError> failure;
  int calls = 0;
  // Holds the hulls of the latest loader call only. If a run does not reach the loader, the list
  // of the earlier call stays, so `calls` is what shows that no call took place.
  std::vector<std::string> asked;

  // Without a folder there is no saved cache to read or write; only the memory in `caches` is
  // left.
  FireSectionMap run(const std::optional<fs::path>& folder, std::uint32_t build,
                     std::vector<FireSectionRequest> requests) {
    const FireSectionLoader loader =
        [this](std::span<const FireSectionRequest> misses) -> std::expected<FireSectionMap, AssetsBinLoadError> {
      ++calls;
      asked.clear();
      FireSectionMap out;
      for (const auto& miss : misses) {
        asked.emplace_back(miss.hull);
        // A hull without known geometry is simply absent from the answer, which is how the loader
        // reports it as unresolved.
        if (auto known = geometry.find(std::string(miss.hull)); known != geometry.end()) out.insert(*known);
      }
      // Checked after the requests are recorded, so a failing call is counted as well.
      if (failure) return std::unexpected(*failure);
      return out;
    };
    return resolve_fire_sections_with(loader, caches, folder, build, requests);
  }
};

using Strings = std::vector<std::string>;

TEST(ResolveFireSections, UsesTheSavedCacheAndRewritesItOnlyForFreshGeometry) {
  krev_core::TempDir dir;
  const auto file = dir.path() / "fire_sections.json";
  const std::string compact = R"({"version":1,"build":7,"sections":{"a":[1,2,3],"b":[4]}})";
  std::ofstream(file) << compact;
  Harness h;
  // The loader's numbers for "a" differ from those in the file, so each result shows where it came
  // from.
  h.geometry = {{"a", {5, 6}}};

  EXPECT_TRUE(h.run(dir.path(), 7, {}).empty());
  // The requested node counts 3 and 1 equal the lengths of the saved lists, so both hulls are
  // answered from the file and the loader is not called.
  EXPECT_EQ(h.run(dir.path(), 7, {{"a", 3}, {"b", 1}}), (FireSectionMap{{"a", {1, 2, 3}}, {"b", {4}}}));
  EXPECT_EQ(h.calls, 0);
  // Nothing new was resolved, so the file must keep its exact bytes.
  EXPECT_EQ(slurp(file), compact);

  // The node count of "a" changed: it is resolved again, and the file keeps "b".
  EXPECT_EQ(h.run(dir.path(), 7, {{"a", 2}, {"b", 1}}), (FireSectionMap{{"a", {5, 6}}, {"b", {4}}}));
  EXPECT_EQ(h.asked, Strings{"a"});
  EXPECT_EQ(FireSectionCache::load(dir.path(), 7).sections,
            (FireSectionMap{{"a", {5, 6}}, {"b", {4}}}));

  // A file of another build is replaced by one of this build that holds only what was resolved now.
  h.geometry = {{"c", {9}}};
  // "a" has a fitting entry in the file, but that entry belongs to build 7 and must not be used
  // for build 8. The loader no longer knows "a" either, so it is missing from the result.
  EXPECT_EQ(h.run(dir.path(), 8, {{"a", 2}, {"c", 1}}), (FireSectionMap{{"c", {9}}}));
  EXPECT_EQ(h.asked, (Strings{"a", "c"}));
  const auto rewritten = FireSectionCache::load(dir.path(), 8);
  EXPECT_EQ(rewritten.build, 8u);
  EXPECT_EQ(rewritten.sections, (FireSectionMap{{"c", {9}}}));
}

// The file is expensive to fail on again and again, so one failure blocks further loads for that
// build. Both kinds of failure behave alike and differ only in log level: a file that cannot be
// parsed is a warning, one that cannot be opened a debug message.
TEST(ResolveFireSections, AFailedAssetsBinIsNotReadAgainUntilTheBuildIsForgotten) {
  struct Case {
    AssetsBinLoadError::Kind kind;
    spdlog::level::level_enum level;
    std::string message;
  } cases[] = {
      {AssetsBinLoadError::Kind::Parse, spdlog::level::warn,
       "could not parse assets.bin for fire-section geometry error=could not parse assets.bin: bad"},
      {AssetsBinLoadError::Kind::Open, spdlog::level::debug,
       "assets.bin unavailable for fire-section geometry error=could not open assets.bin: bad"},
  };
  for (const auto& c : cases) {
    krev_core::TempDir dir;
    // Only "a" is saved, so asking for "b" as well forces a load while part of the answer is
    // already there.
    std::ofstream(dir.path() / "fire_sections.json") << R"({"version":1,"build":7,"sections":{"a":[1]}})";
    Harness h;
    h.failure = AssetsBinLoadError{c.kind, "bad"};
    qh_test::LogCapture log({kTarget});
    const FireSectionMap only_saved = {{"a", {1}}};

    // A failed load does not discard what the cache file supplied: "a" is returned and "b" is left
    // out.
    EXPECT_EQ(h.run(dir.path(), 7, {{"a", 1}, {"b", 1}}), only_saved);
    ASSERT_EQ(log.events().size(), 1u);
    EXPECT_EQ(log.events()[0].level, c.level);
    EXPECT_EQ(log.events()[0].message, c.message);
    EXPECT_EQ(h.run(dir.path(), 7, {{"a", 1}, {"b", 1}}), only_saved);
    EXPECT_EQ(h.calls, 1) << "the build is known to be unavailable";
    // The failure is remembered per build, so build 8 gets an attempt of its own, and from here on
    // is blocked as well.
    h.run(std::nullopt, 8, {{"b", 1}});
    EXPECT_EQ(h.calls, 2) << "another build is tried";

    // Forgetting build 7 allows a third load for it. Clearing everything then lifts the block on
    // build 8 too, which gives the fourth.
    forget_fire_sections_of_build(7, h.caches);
    h.run(dir.path(), 7, {{"b", 1}});
    EXPECT_EQ(h.calls, 3);
    clear_fire_section_caches(h.caches);
    h.run(std::nullopt, 8, {{"b", 1}});
    EXPECT_EQ(h.calls, 4);
  }
}

TEST(ResolveFireSections, RemembersUnresolvedHullsPerBuildEvenWithoutASavedCache) {
  Harness h;
  h.geometry = {{"a", {1}}};
  EXPECT_EQ(h.run(std::nullopt, 7, {{"a", 1}, {"b", 1}}), (FireSectionMap{{"a", {1}}}));
  EXPECT_EQ(h.asked, (Strings{"a", "b"}));
  // "b" was asked for and not found, so it is not passed on again, and with no other miss the
  // loader is not called at all.
  EXPECT_TRUE(h.run(std::nullopt, 7, {{"b", 1}}).empty());
  EXPECT_EQ(h.calls, 1) << "the only miss is known to be unresolvable";
  // Only failures are remembered in memory. "a" was resolved before but without a folder is not
  // kept, so it is loaded again while "b" is filtered out.
  h.run(std::nullopt, 7, {{"b", 1}, {"a", 1}});
  EXPECT_EQ(h.asked, Strings{"a"});
  h.run(std::nullopt, 8, {{"b", 1}});
  EXPECT_EQ(h.asked, Strings{"b"});
}

TEST(ResolveFireSections, KeepsGeometryTheCacheRefusesAndSurvivesAFailedSave) {
  krev_core::TempDir dir;
  Harness h;
  h.geometry = {{"a", {1, 2}}, {"b", {3}}};
  qh_test::LogCapture log({kTarget});
  // Three nodes are expected and the geometry has two. The cache refuses such an entry, yet the
  // caller still gets the two positions.
  EXPECT_EQ(h.run(dir.path(), 7, {{"a", 3}}), (FireSectionMap{{"a", {1, 2}}}));
  EXPECT_EQ(log.messages(), Strings{"freshly resolved fire-section geometry disagreed with the cache hull=a "
                                    "error=hull has 3 fire sections, geometry has 2"});
  EXPECT_FALSE(fs::exists(dir.path() / "fire_sections.json")) << "nothing was recorded, so nothing is saved";

  log.clear();
  std::ofstream(dir.path() / "plain_file") << "x";
  // The folder lies below a plain file and so cannot be created. The save fails with a warning,
  // but the resolved geometry is returned all the same.
  EXPECT_EQ(h.run(dir.path() / "plain_file" / "7", 7, {{"b", 1}}), (FireSectionMap{{"b", {3}}}));
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_EQ(log.events()[0].level, spdlog::level::warn);
  // Compares the beginning only, since the rest holds the path and the system's own error text.
  EXPECT_EQ(log.messages()[0].rfind("could not save fire-section cache error=could not create folder ", 0), 0u);
}

struct FakeBuildData final : BuildData {
  explicit FakeBuildData(dovuzeruro::data::VirtualPath vfs) : root(std::move(vfs)) {}
  dovuzeruro::data::VirtualPath vfs_root() const override { return root; }
  dovuzeruro::data::VirtualPath root;
};

// Builds game data from a map of paths to bytes. An empty map gives a build without assets.bin.
FakeBuildData memory_build(std::map<std::string, std::vector<std::uint8_t>> files) {
  return FakeBuildData(dovuzeruro::data::VirtualPath(std::make_shared<dovuzeruro::data::MemoryFs>(files)));
}

TEST(LoadFireSectionsFromAssets, ReadsTheBuildsAssetsBinOrSaysWhyNot) {
  const std::vector<FireSectionRequest> requests = {{"PASD001.model", 3}};
  const auto no_file = load_fire_sections_from_assets(memory_build({}).vfs_root(), requests);
  ASSERT_FALSE(no_file);
  EXPECT_EQ(no_file.error().kind, AssetsBinLoadError::Kind::Open);
  EXPECT_EQ(no_file.error().to_string().rfind("could not open assets.bin: ", 0), 0u);

  // With 200 bytes of value 7, the first four read as 0x07070707, which is the magic number quoted
  // in the error.
  const auto garbage = load_fire_sections_from_assets(
      memory_build({{"content/assets.bin", std::vector<std::uint8_t>(200, 7)}}).vfs_root(), requests);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().to_string(), "could not parse assets.bin: invalid magic: 0x07070707 (expected 0x42574442)");
}

// End to end over the sample installation's archives, with the process-wide caches.
TEST(ResolveFireSections, ResolvesTheSampleInstallationsHullsAndSavesThem) {
  constexpr std::uint32_t kBuild = 8123456;
  auto root = dovuzeruro::data::build_game_vfs(qh_test_paths::sample_dir(), kBuild, false);
  ASSERT_TRUE(root);
  const FakeBuildData build_data(*root);
  krev_core::TempDir dir;
  const auto folder = fire_sections_cache_folder(dir.path() / "game_data", kBuild);
  EXPECT_EQ(folder, dir.path() / "game_data" / "fire_sections" / "8123456");

  const std::string destroyer = "content/gameplay/usa/ship/PASD001/PASD001.model";
  const std::string battleship = "content/gameplay/japan/ship/PJSB002/PJSB002.model";
  const std::string missing = "content/gameplay/usa/ship/PASX999/PASX999.model";
  std::vector<FireSectionRequest> requests;
  add_fire_section_request(requests, destroyer, 3);
  add_fire_section_request(requests, missing, 3);
  add_fire_section_request(requests, battleship, 3);
  // A second request for the same hull is dropped even though its node count differs, so four
  // calls leave three requests.
  add_fire_section_request(requests, destroyer, 2);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].node_count, 3u) << "the first pair of a hull is kept";

  qh_test::LogCapture log({kTarget});
  const auto sections = resolve_fire_sections(build_data, folder, kBuild, requests);
  // The missing hull does not spoil the others: both known hulls are returned, and a lookup of the
  // missing one gives `std::nullopt` rather than an empty list.
  EXPECT_EQ(sections, (FireSectionMap{{destroyer, {-37.5F, 0, 37.5F}}, {battleship, {-82.5F, 0, 82.5F}}}));
  EXPECT_EQ(fire_sections_for_hull(sections, battleship), (std::vector<float>{-82.5F, 0, 82.5F}));
  EXPECT_EQ(fire_sections_for_hull(sections, missing), std::nullopt);
  EXPECT_EQ(log.messages(), Strings{"fire-section geometry unresolved hull=" + missing + " error=hull " + missing +
                                    " is not in assets.bin"});
  EXPECT_EQ(FireSectionCache::load(folder, kBuild).sections.size(), 2u);
  {
    // Reading the process-wide caches needs the shared lock. The block releases it before the call
    // below changes the same caches.
    std::shared_lock lock(fire_section_caches().lock);
    EXPECT_TRUE(fire_section_caches().unresolved_hulls.at(kBuild).contains(missing));
  }
  // These caches outlive the test, so the remembered hull is removed to keep later tests in the
  // same process independent.
  forget_fire_sections_of_build(kBuild);
}

TEST(RotationFromAngles, TurnsByYawThenPitchThenRoll) {
  const float quarter = std::numbers::pi_v<float> / 2;
  // Multiplies a column-major matrix by a vector: m[0], m[3] and m[6] form the first row.
  auto apply = [](const Mat3& m, std::array<float, 3> v) {
    return std::array<float, 3>{m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
                                m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
  };
  // The first three cases turn about one axis each and fix the signs. The last fixes the order:
  // applied the other way round, roll would take x to y, pitch y to z and yaw z back to x, giving
  // {1, 0, 0} instead of {-1, 0, 0}.
  struct Case {
    float yaw, pitch, roll;
    std::array<float, 3> in, out;
  } cases[] = {
      {quarter, 0, 0, {1, 0, 0}, {0, 0, -1}},
      {0, quarter, 0, {0, 1, 0}, {0, 0, 1}},
      {0, 0, quarter, {1, 0, 0}, {0, 1, 0}},
      // Yaw first: x goes to -z, which pitch turns to y, which roll turns to -x.
      {quarter, quarter, quarter, {1, 0, 0}, {-1, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto got = apply(rotation_from_angles(c.yaw, c.pitch, c.roll), c.in);
    // A float quarter turn is not exactly half of pi, so its cosine is a tiny number instead of 0
    // and the comparison needs a tolerance. For zero angles sine and cosine are exact, which is
    // why the identity is compared exactly.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.out[i], 1e-6) << c.yaw << " " << c.pitch << " " << c.roll;
  }
  EXPECT_EQ(rotation_from_angles(0, 0, 0), (Mat3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace krev_replay_insights::fire_chance
