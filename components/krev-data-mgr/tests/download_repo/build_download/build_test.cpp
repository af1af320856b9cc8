/*
 * Drives build downloads against a fake repository and checks what they leave in a cache folder:
 * the build folder, the object store, the index, the reported progress and the requests sent.
 * `publish` puts a build's objects and files on the fake host and returns the same data for
 * comparison, while each test puts `builds.toml` itself, because a download looks the build up
 * there first. The tests on `BuildDownload` share one cache, one remote and one progress list per
 * test, so a second `download` call meets what the first one left. Waiting for the start-up gate
 * and for the cache lock is tested with a second thread that the test holds back and then lets go.
 */
#include "krev_data_mgr/download_repo/build.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../fake_repository.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/cas_vfs.hpp"
#include "krev_data_mgr/dump/cache_lock.hpp"
#include "qh_test_log/capture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace krev_data_mgr;
using namespace krev_data_mgr::download_repo;
using namespace qh_download_test;

using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The date depends on the build number alone, so two calls with the same arguments compare equal,
// which the index checks rely on. The remainder keeps the day to one digit: build 123 gives 123 %
// 9 = 6, so 2026-02-06.
BuildEntry entry(std::uint32_t build, std::string dir, std::string version = "14.1.0") {
  return {std::move(version), build, std::move(dir),
          fmt::format("2026-02-0{}T10:00:00+01:00[Europe/Paris]", build % 9)};
}

// Names of the direct children, files and folders alike. Directory iteration has no fixed order,
// so the names are sorted before they are compared with a literal list.
std::vector<std::string> dir_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// A published build: its objects under common/, its metadata.toml and constants.json.
struct Published {
  BuildEntry entry;
  std::string metadata;
  std::map<std::string, std::string> contents;  // game path -> bytes
  // The keys stand out of alphabetical order and the array is spread over lines, so a download
  // that parsed and rewrote the JSON would fail the byte comparison.
  std::string constants = "{\n  \"b\": 1,\n  \"a\": [\n    2\n  ]\n}";
};

// Does not touch `builds.toml`: the caller lists the returned entry there, or the download finds
// no such build. `contents` must hold at least one file, because the derived entry borrows the
// hash of the first one. Publishing the same folder again replaces its metadata, which is how the
// update test makes a newer version of a build.
Published publish(FakeRepository& remote, BuildEntry entry, std::map<std::string, std::string> contents,
                  bool with_constants = true) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& [path, bytes] : contents) {
    // Objects are named by their content, so two paths with equal bytes share one object. The
    // first two characters of the hash are the folder and the rest is the file name.
    const auto hash = content_hash(bytes);
    files.emplace_back(path, hash);
    remote.put(fmt::format("common/{}/{}", hash.substr(0, 2), hash.substr(2)), bytes);
  }
  // The parameters are moved from here on, so the lines below read the entry through `published`.
  // The loop over `contents` has to come before this.
  Published published{std::move(entry), {}, std::move(contents)};
  // Comments and spacing the download must keep: the file is stored as published.
  published.metadata = "# published by hand\n" +
                       metadata_text(published.entry.version, published.entry.build, files,
                                     {{"game_params.rkyv", files.front().second}}) +
                       "\n# end\n";
  remote.put(published.entry.dir + "/metadata.toml", published.metadata);
  if (with_constants) remote.put(published.entry.dir + "/constants.json", published.constants);
  return published;
}

// The gate is process-wide and opens once, so this runs first: CTest gives every test its own process.
TEST(BuildDownloadGate, WritesNothingBeforeTheStartUpMaintenanceHasFinished) {
  // When the whole binary runs in one process, an earlier test may have opened the gate, and it
  // cannot be closed again. There would be nothing left to observe, so the test skips.
  if (maintenance_finished().is_open()) GTEST_SKIP() << "the gate was opened by an earlier test of this process";
  krev_core::TempDir dir{"qh-download-gate"};
  FakeRepository remote;
  std::mutex mutex;
  std::condition_variable changed;
  bool index_asked = false;
  // Holds one element per metadata request, the state of the gate at that moment. The final
  // comparison therefore checks both that the gate was open and that the metadata was asked for
  // exactly once.
  std::vector<bool> gate_open_at_metadata;
  // Set before the download thread starts. The flags it writes are read by the test thread, so
  // both sides take the mutex.
  remote.on_request = [&](const std::string& target) {
    std::lock_guard lock(mutex);
    if (target.ends_with("/builds.toml")) index_asked = true;
    if (target.ends_with("/metadata.toml")) gate_open_at_metadata.push_back(maintenance_finished().is_open());
    changed.notify_all();
  };
  publish(remote, entry(3, "14.1.0_3"), {{"a", "x"}});
  remote.put("builds.toml", index_text({entry(3, "14.1.0_3")}));

  // Starts as an error because a default-constructed result would hold the value 0 and pass as a
  // success.
  std::expected<std::uint32_t, krev_core::ErrorReport> result = std::unexpected(krev_core::ErrorReport("not run"));
  std::thread download(
      [&] { result = download_build(test_client(), remote.raw_base(), dir.path(), 3, {}, false, {}, no_wait()); });
  {
    std::unique_lock lock(mutex);
    // The index is read before the gate is waited for, so this request arrives even while the gate
    // is shut. It proves that the download is under way, and the checks below are not passed
    // merely because the thread had not started.
    changed.wait(lock, [&] { return index_asked; });
    // A download that does not wait asks for the metadata at once; give it the chance to.
    changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return !gate_open_at_metadata.empty(); });
    // These are EXPECT and not ASSERT on purpose: a return from here would destroy a thread that
    // is still joinable, and that ends the process.
    EXPECT_TRUE(gate_open_at_metadata.empty());
    EXPECT_FALSE(fs::exists(dir.path() / "14.1.0_3"));
  }
  // The gate has to open before the join, since the download waits for it and the join waits for
  // the download.
  maintenance_finished().open();
  download.join();
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(gate_open_at_metadata, std::vector<bool>{true});
}

// Each test gets a new fixture, with an empty cache and an empty remote. The gate is the one piece
// of state that outlives a test.
class BuildDownload : public ::testing::Test {
 protected:
  // Without this every download of the fixture would wait at the gate for ever, as no maintenance
  // runs here to open it.
  void SetUp() override { maintenance_finished().open(); }

  // Runs one download with the fixture's parts and appends its reports to `progress`. The list is
  // not cleared between calls, so a test that checks a later download clears it first.
  std::expected<std::uint32_t, krev_core::ErrorReport> download(std::uint32_t build,
                                                                std::optional<std::string_view> version = {},
                                                                bool force = false) {
    return download_build(
        client, remote.raw_base(), cache(), build, version, force,
        [this](std::size_t done, std::size_t total) { progress.emplace_back(done, total); }, no_wait());
  }
  // A folder below the temporary one, and not created here. That leaves room beside the cache,
  // where the test of hostile names looks for files that escaped.
  fs::path cache() const { return dir.path() / "cache"; }
  // Counts every request for an object since the start of the test, repeated ones included. Tests
  // take the number before and after a download to see what it fetched.
  std::size_t object_requests() const {
    std::size_t n = 0;
    for (const auto& target : remote.requested()) n += target.find("/common/") != std::string::npos ? 1 : 0;
    return n;
  }

  krev_core::TempDir dir{"qh-download"};
  FakeRepository remote;
  http::ClientHandle client = test_client();
  Pairs progress;
};

// The full path of a good download: the two files are compared byte for byte, then every game file
// is read back through the store by its path, as a reader of the cache would do.
TEST_F(BuildDownload, ExactBuildReadsBackThroughTheDumpedBuildAndKeepsThePublishedFiles) {
  const auto published =
      publish(remote, entry(123, "14.1.0_123"),
              {{"gui/a.png", "png bytes"}, {"gui/fonts/b.ttf", "font"}, {"content/GameParams.data", "params"}});
  // This build stands only in the remote index, with nothing published for it. The cache's index
  // must still list just the downloaded build, so the remote index is not simply copied.
  const auto other = entry(99, "14.0.0_99", "14.0.0");
  remote.put("builds.toml", index_text({other, published.entry}));

  qh_test::LogCapture log({"krev_data_mgr::download_repo"});
  const auto result = download(123, "14.1.0");
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(*result, 123U);
  for (const auto& event : log.events()) EXPECT_NE(event.level, spdlog::level::info) << event.message;

  const auto build_dir = cache() / "14.1.0_123";
  // The objects live in the shared store, so the build folder holds nothing but these two files.
  EXPECT_EQ(dir_names(build_dir), (std::vector<std::string>{"constants.json", "metadata.toml"}));
  EXPECT_EQ(read_file(build_dir / "metadata.toml"), published.metadata);
  EXPECT_EQ(read_file(build_dir / "constants.json"), published.constants);
  const auto index = BuildsIndex::load(cache() / "builds.toml");
  EXPECT_EQ(index.builds, (std::vector<BuildEntry>{published.entry}));

  const auto dumped = open_dumped_build(build_dir);
  ASSERT_TRUE(dumped);
  const auto root = CasVfs::open(*dumped);
  for (const auto& [path, bytes] : published.contents) {
    const auto joined = root.join(path);
    ASSERT_TRUE(joined) << path;
    const auto file = joined->read_bytes();
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(std::string(file->begin(), file->end()), bytes) << path;
  }
  // One report comes before the first object and one after each. The derived file shares the hash
  // of `content/GameParams.data`, so it adds no fourth object to the total.
  EXPECT_EQ(progress, (Pairs{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
}

// For build 999 the candidates of version 14.1.0 are 1000, at distance 1, and 2000, at distance
// 1001, so 1000 wins. Build 2000 has no metadata on the host, so choosing it would fail the
// download as well as the comparison.
TEST_F(BuildDownload, NearestBuildOfTheVersionStandsInOnlyWithAVersion) {
  const auto published = publish(remote, entry(1000, "14.1.0_1000"), {{"a", "a"}});
  remote.put("builds.toml",
             index_text({entry(50, "14.0.0_50", "14.0.0"), published.entry, entry(2000, "14.1.0_2000")}));

  qh_test::LogCapture log({"krev_data_mgr::download_repo"});
  const auto nearest = download(999, "14.1.0");
  ASSERT_TRUE(nearest) << nearest.error().to_string();
  EXPECT_EQ(*nearest, 1000U);
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"no exact remote data for build 999; downloading 14.1.0 (build 1000)"}));

  const auto none = download(999);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().to_string(), "no game data published for build 999");
}

// Three downloads of one build: a first one, one that finds the build complete, and a forced one.
// The request counts and the progress list tell them apart.
TEST_F(BuildDownload, CompleteBuildIsOnlyRecordedUnlessForced) {
  const auto published = publish(remote, entry(5, "14.1.0_5"), {{"a", "one"}, {"b", "two"}});
  remote.put("builds.toml", index_text({published.entry}));
  ASSERT_TRUE(download(5));
  // Removing the cache's index shows that a complete build is recorded again, although nothing
  // else is fetched for it.
  fs::remove(cache() / "builds.toml");
  const auto requests_before = remote.requested().size();
  progress.clear();

  ASSERT_TRUE(download(5));
  EXPECT_EQ(remote.requested().size(), requests_before + 1);  // builds.toml alone
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(BuildsIndex::load(cache() / "builds.toml").builds, (std::vector<BuildEntry>{published.entry}));

  // Forced: the folder is written anew, and objects the store holds are not fetched again.
  write_file(cache() / "14.1.0_5" / "stray.txt", "left over");
  const auto objects_before = object_requests();
  ASSERT_TRUE(download(5, std::nullopt, true));
  EXPECT_EQ(object_requests(), objects_before);
  // The total counts objects still to be fetched. The store holds both, so the forced run reports
  // 0 of 0 once. The list was cleared before the second download, which added nothing.
  EXPECT_EQ(progress, (Pairs{{0, 0}}));
  EXPECT_EQ(dir_names(cache() / "14.1.0_5"), (std::vector<std::string>{"constants.json", "metadata.toml"}));
}

// Only the writer's own regular file marks a complete build: a folder of that name is a leftover.
TEST_F(BuildDownload, LeftoverFolderIsClearedEvenWhenItHoldsSomethingNamedMetadata) {
  // Published without `constants.json`, which a build may lack: the download succeeds and leaves
  // the metadata as the only file in the folder.
  const auto published = publish(remote, entry(6, "14.1.0_6"), {{"a", "x"}}, /*with_constants=*/false);
  remote.put("builds.toml", index_text({published.entry}));
  // Creates a directory named `metadata.toml`. A check for mere existence would take the build for
  // complete and fetch nothing.
  fs::create_directories(cache() / "14.1.0_6" / "metadata.toml");
  write_file(cache() / "14.1.0_6" / "partial.bin", "half");

  ASSERT_TRUE(download(6));
  EXPECT_EQ(dir_names(cache() / "14.1.0_6"), (std::vector<std::string>{"metadata.toml"}));
  EXPECT_EQ(read_file(cache() / "14.1.0_6" / "metadata.toml"), published.metadata);
  EXPECT_EQ(object_requests(), 1U);
}

// A stored object whose bytes no longer match its name is removed and fetched again, not taken as present.
TEST_F(BuildDownload, DamagedStoredObjectIsFetchedAgain) {
  const auto published = publish(remote, entry(7, "14.1.0_7"), {{"a", "good bytes"}, {"b", "others"}});
  remote.put("builds.toml", index_text({published.entry}));
  const auto cas = cache() / "common";
  const auto hash = *CasStore::put(cas, std::string_view("good bytes"));
  // The second object is stored intact. The single object request expected below is then the
  // damaged one alone, which shows that good objects are kept.
  ASSERT_TRUE(CasStore::put(cas, std::string_view("others")));
  write_file(*CasStore::object_path(cas, hash), "evil bytes");  // same size, other content

  ASSERT_TRUE(download(7));
  EXPECT_EQ(object_requests(), 1U);
  EXPECT_EQ(CasStore::check(cas, hash), ObjectState::intact);
}

// Two ways for a published name to leave the cache: a build folder called `../outside`, and a file
// key that climbs two levels. Both would end up in `outside`, next to the cache, which must not
// exist afterwards.
TEST_F(BuildDownload, HostilePublishedNamesWriteNothingOutsideTheCache) {
  const auto outside = dir.path() / "outside";
  // A folder name that is not one plain name is no entry.
  remote.put("builds.toml", index_text({entry(8, "../outside"), entry(9, "14.1.0_9")}));
  const auto bad_dir = download(8);
  ASSERT_FALSE(bad_dir);
  EXPECT_EQ(bad_dir.error().to_string(), "no game data published for build 8");

  // Metadata whose keys climb out of the build folder is refused before anything is stored.
  const auto hash = content_hash(std::string_view("x"));
  remote.put("14.1.0_9/metadata.toml", metadata_text("14.1.0", 9, {{"../../outside/x", hash}}, {}, true));
  // The object itself is published and valid, so the refusal can only come from the key and not
  // from a failed fetch.
  remote.put(fmt::format("common/{}/{}", hash.substr(0, 2), hash.substr(2)), "x");
  const auto bad_key = download(9);
  ASSERT_FALSE(bad_key);
  EXPECT_EQ(bad_key.error().message(), "failed to parse remote metadata.toml");

  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(cache() / "14.1.0_9"));
  // A failed download is not recorded either, so the cache has no index after both attempts.
  EXPECT_FALSE(fs::exists(cache() / "builds.toml"));
}

// Every file below `root` with its bytes: what a download must leave as it was.
std::map<std::string, std::string> contents_below(const fs::path& root) {
  // Maps relative paths with forward slashes to file contents. Folders are not listed, so an empty
  // one left behind does not show here; the update test compares `dir_names` as well for that
  // reason.
  std::map<std::string, std::string> out;
  for (const auto& item : fs::recursive_directory_iterator(root))
    if (item.is_regular_file()) out[fs::relative(item.path(), root).generic_string()] = read_file(item.path());
  return out;
}

// A published entry whose folder is one of the cache's own names is no entry: the store, the index and the
// lock stay as they are, and the other cached build still reads.
TEST_F(BuildDownload, IndexEntryNamingTheStoreItselfIsNoEntry) {
  const auto cached = publish(remote, entry(20, "14.1.0_20"), {{"a", "kept object"}, {"b", "another"}});
  // Names the cache uses itself, plus two special cases: `COMMON` is the same folder as `common`
  // on a file system that ignores case, and the empty name joins to the cache folder itself.
  const std::vector<std::string> own_names{"common", "COMMON", "builds.toml", "builds.toml.tmp", "builds.toml.lock",
                                           ".lock", "vfs_common", ""};
  std::vector<BuildEntry> entries{cached.entry};
  // The eight names get the builds 30 to 37, so each can be requested by its own number.
  for (std::size_t i = 0; i < own_names.size(); ++i)
    entries.push_back(entry(30 + static_cast<std::uint32_t>(i), own_names[i]));
  remote.put("builds.toml", index_text(entries));
  // One real build is downloaded first, so the store and the index hold something that a wrongly
  // accepted entry could damage.
  ASSERT_TRUE(download(20));
  const auto before = contents_below(cache());
  const auto requests_before = remote.requested().size();

  for (std::size_t i = 0; i < own_names.size(); ++i) {
    const std::uint32_t build = 30 + static_cast<std::uint32_t>(i);
    // Forced runs matter most here, because they replace the build folder: with an accepted entry
    // that folder would be the store or the index.
    for (const bool force : {false, true}) {
      const auto result = download(build, std::nullopt, force);
      ASSERT_FALSE(result) << own_names[i];
      EXPECT_EQ(result.error().to_string(), fmt::format("no game data published for build {}", build)) << own_names[i];
      EXPECT_EQ(contents_below(cache()), before) << own_names[i];
    }
  }
  // Only the index was asked for: nothing under those names was requested or written.
  EXPECT_EQ(remote.requested().size(), requests_before + 2 * own_names.size());
  const auto dumped = open_dumped_build(cache() / "14.1.0_20");
  ASSERT_TRUE(dumped);
  const auto file = CasVfs::open(*dumped).join("a")->read_bytes();
  ASSERT_TRUE(file);
  EXPECT_EQ(std::string(file->begin(), file->end()), "kept object");
}

// An update or repair fetches into a folder of its own: one that fails leaves the cached build, its index
// entry and the cache's other names exactly as they were, and says that it kept the build.
TEST_F(BuildDownload, FailedUpdateKeepsThePreviousBuildAsItWas) {
  // Build 21 is cached, then published again with a changed file, and the forced update is made to
  // fail first at an object and then at the metadata.
  const auto published = publish(remote, entry(21, "14.1.0_21"), {{"a", "first a"}, {"b", "first b"}});
  remote.put("builds.toml", index_text({published.entry}));
  ASSERT_TRUE(download(21));
  const auto before = contents_below(cache());
  // The file contents alone would not show an empty working folder left in the cache, so the
  // top-level names are kept for comparison too.
  const auto names_before = dir_names(cache());

  // The republished build names an object the host fails to serve, or metadata it fails to serve.
  const auto updated = publish(remote, entry(21, "14.1.0_21"), {{"a", "first a"}, {"b", "second b"}});
  const auto failing = content_hash(std::string_view("second b"));
  // Replaces the object that `publish` has just put with an error answer. The object for "first a"
  // is already in the store, so the update fails at this one.
  remote.put(fmt::format("common/{}/{}", failing.substr(0, 2), failing.substr(2)), "busy", 500);
  const auto object_failed = download(21, std::nullopt, true);
  ASSERT_FALSE(object_failed);
  // The outermost message says that the old build was kept. The cause, the failed GET, is found
  // only in the full text of the report.
  EXPECT_EQ(object_failed.error().message(), "build 21 was not replaced and is kept as it was");
  EXPECT_NE(object_failed.error().to_string().find("failed to GET"), std::string::npos)
      << object_failed.error().to_string();
  EXPECT_EQ(contents_below(cache()), before);
  EXPECT_EQ(dir_names(cache()), names_before);

  remote.put("14.1.0_21/metadata.toml", "busy", 500);
  ASSERT_FALSE(download(21, std::nullopt, true));
  EXPECT_EQ(contents_below(cache()), before);
  EXPECT_EQ(dir_names(cache()), names_before);

  // Once the host serves it, the update replaces the build whole.
  remote.put("14.1.0_21/metadata.toml", updated.metadata);
  remote.put(fmt::format("common/{}/{}", failing.substr(0, 2), failing.substr(2)), "second b");
  ASSERT_TRUE(download(21, std::nullopt, true));
  EXPECT_EQ(read_file(cache() / "14.1.0_21" / "metadata.toml"), updated.metadata);
  // After the successful update the top level looks as before, so the folder used for fetching is
  // gone as well.
  EXPECT_EQ(dir_names(cache()), names_before);
}

TEST_F(BuildDownload, MissingPublishedMetadataAndObjectFailWithoutMarkingTheBuildComplete) {
  // Both builds are listed, but no file is published for either. The first fails at its metadata,
  // and the second gets metadata below that names an object the host does not have.
  remote.put("builds.toml", index_text({entry(10, "14.1.0_10"), entry(11, "14.1.0_11")}));
  const auto no_metadata = download(10);
  ASSERT_FALSE(no_metadata);
  EXPECT_EQ(no_metadata.error().to_string(), "remote metadata.toml not found for 14.1.0_10");

  const auto hash = content_hash(std::string_view("never published"));
  remote.put("14.1.0_11/metadata.toml", metadata_text("14.1.0", 11, {{"a", hash}}));
  ASSERT_FALSE(download(11));
  // The metadata file marks a build as complete. Had it been written before the objects, the next
  // download would take this broken build for a finished one.
  EXPECT_FALSE(fs::exists(cache() / "14.1.0_11" / "metadata.toml"));
  EXPECT_FALSE(fs::exists(cache() / "builds.toml"));
}

// An index that does not read is not replaced by an index of the one new build: the other cached builds
// stay listed, and the unreadable file is kept aside.
TEST_F(BuildDownload, RecordingIntoAnUnreadableIndexKeepsTheOtherCachedBuilds) {
  const auto published = publish(remote, entry(12, "14.1.0_12"), {{"a", "twelve"}});
  remote.put("builds.toml", index_text({published.entry}));
  // Build 4 is known only from its folder in the cache, as the remote index lists build 12 alone.
  // Finding 4 in the new index shows that the list was rebuilt from the cached folders.
  write_file(cache() / "14.0.0_4" / "metadata.toml", metadata_text("14.0.0", 4, {}));
  write_file(cache() / "builds.toml", "this is [not an index");

  ASSERT_TRUE(download(12));
  std::vector<std::uint32_t> listed;
  for (const auto& build : BuildsIndex::load(cache() / "builds.toml").builds) listed.push_back(build.build);
  EXPECT_EQ(listed, (std::vector<std::uint32_t>{4, 12}));
  EXPECT_EQ(read_file(cache() / "builds.toml.bad"), "this is [not an index");
}

// A sweep of another program holds the cache's lock exclusively: the download waits for it.
TEST_F(BuildDownload, WaitsForASweepHoldingTheCacheLock) {
  const auto published = publish(remote, entry(13, "14.1.0_13"), {{"a", "thirteen"}});
  remote.put("builds.toml", index_text({published.entry}));
  std::mutex mutex;
  std::condition_variable changed;
  bool index_asked = false;
  bool metadata_asked = false;
  remote.on_request = [&](const std::string& target) {
    std::lock_guard lock(mutex);
    index_asked |= target.ends_with("/builds.toml");
    metadata_asked |= target.ends_with("/metadata.toml");
    changed.notify_all();
  };
  // Taken before the download thread starts, so the download cannot get the lock first.
  auto sweep = CacheLock::acquire(cache(), CacheLockMode::exclusive);
  ASSERT_TRUE(sweep);
  // Held in an optional so that the lock can be released at a chosen point, before the end of the
  // scope.
  std::optional<CacheLock> held(std::move(*sweep));

  std::expected<std::uint32_t, krev_core::ErrorReport> result = std::unexpected(krev_core::ErrorReport("not run"));
  std::thread download_thread([&] { result = download(13); });
  {
    std::unique_lock lock(mutex);
    // The index is read before the lock is needed, so this wait ends even while the sweep holds
    // it.
    changed.wait(lock, [&] { return index_asked; });
    // A download that took no lock asks for the metadata at once; give it the chance to.
    changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return metadata_asked; });
    EXPECT_FALSE(metadata_asked);
  }
  // Must come before the join, or the download would wait for the lock and the test for the
  // download.
  held.reset();
  download_thread.join();
  ASSERT_TRUE(result) << result.error().to_string();
}

// Recorded in the order 30, 10, 30 and read back as 10, 30. The entry is matched by its build
// number alone, as version, folder and time all differ in the replacement.
TEST(RecordBuildEntry, ReplacesTheEntryOfThatBuildAndKeepsTheIndexSorted) {
  krev_core::TempDir dir{"qh-record"};
  ASSERT_TRUE(record_build_entry(dir.path(), entry(30, "14.1.0_30")));
  ASSERT_TRUE(record_build_entry(dir.path(), entry(10, "14.1.0_10")));
  auto replaced = entry(30, "14.1.1_30", "14.1.1");
  replaced.dumped_at = "later";
  ASSERT_TRUE(record_build_entry(dir.path(), replaced));
  EXPECT_EQ(BuildsIndex::load(dir.path() / "builds.toml").builds,
            (std::vector<BuildEntry>{entry(10, "14.1.0_10"), replaced}));
}

// The first build moves from 0 to 60 of the planned 100. The second counts on from 60, and 60 + 50
// = 110 exceeds the plan, so the shown total grows to 110 with its first report.
TEST(BatchRelay, KeepsTheShownTotalAtLeastThePlannedOneAndCountsOnAcrossBuilds) {
  Pairs shown;
  const BatchProgress sink = [&](std::uint64_t done, std::uint64_t total) { shown.emplace_back(done, total); };
  BatchRelay planned(100, sink);
  planned.start_build();
  planned.report(0, 60);
  planned.report(60, 60);
  planned.finish_build();
  planned.start_build();
  planned.report(0, 50);
  planned.report(50, 50);
  planned.finish_build();
  EXPECT_EQ(shown, (Pairs{{0, 100}, {60, 100}, {60, 110}, {110, 110}}));

  shown.clear();
  // Without a plan the total is what finished builds brought plus the current one: 30, then 30 +
  // 20 = 50.
  BatchRelay unplanned(std::nullopt, sink);
  unplanned.start_build();
  unplanned.report(0, 30);
  unplanned.report(30, 30);
  unplanned.finish_build();
  unplanned.start_build();  // a build that fails before reporting adds nothing
  unplanned.finish_build();
  unplanned.start_build();
  unplanned.report(0, 20);
  unplanned.report(20, 20);
  unplanned.finish_build();
  EXPECT_EQ(shown, (Pairs{{0, 30}, {30, 30}, {30, 50}, {50, 50}}));
}

// Build 1 is exact, build 2 is not published and comes without a version, and build 4 is served by
// build 3, the nearest of version 14.1.0. The results keep the order of the requests, with the
// failure in its place.
TEST_F(BuildDownload, BatchGoesOnPastAFailedBuildAndReportsEachResultInOrder) {
  const auto first = publish(remote, entry(1, "14.1.0_1"), {{"a", "first"}});
  const auto third = publish(remote, entry(3, "14.1.0_3"), {{"a", "third"}, {"b", "more"}});
  remote.put("builds.toml", index_text({first.entry, third.entry}));

  qh_test::LogCapture log({"krev_data_mgr::download_repo"});
  Pairs shown;
  const auto results = download_builds(
      client, remote.raw_base(), cache(), {{1, std::nullopt}, {2, std::nullopt}, {4, std::string("14.1.0")}}, false,
      [&](std::uint64_t done, std::uint64_t total) { shown.emplace_back(done, total); }, no_wait());
  ASSERT_EQ(results.size(), 3U);
  ASSERT_TRUE(results[0]);
  EXPECT_EQ(*results[0], 1U);
  ASSERT_FALSE(results[1]);
  EXPECT_EQ(results[1].error().to_string(), "no game data published for build 2");
  ASSERT_TRUE(results[2]);
  EXPECT_EQ(*results[2], 3U);
  // The plan counts the three objects the two published builds lack.
  EXPECT_EQ(shown, (Pairs{{0, 3}, {1, 3}, {1, 3}, {2, 3}, {3, 3}}));

  const auto messages = log.messages();
  EXPECT_NE(std::ranges::find(messages, "downloaded game data for build 1"), messages.end());
  EXPECT_NE(std::ranges::find(messages, "failed to download build 2: no game data published for build 2"),
            messages.end());
  // The message names the build that was delivered, 3, and not the requested 4.
  EXPECT_NE(std::ranges::find(messages, "downloaded game data for build 3"), messages.end());
}

// The index is fetched once even when no build is asked for, and the progress callback is not
// called, not even with 0 of 0.
TEST_F(BuildDownload, EmptyBatchStillPlansAndReportsNothing) {
  remote.put("builds.toml", index_text({}));
  bool called = false;
  const auto results = download_builds(
      client, remote.raw_base(), cache(), {}, false, [&](std::uint64_t, std::uint64_t) { called = true; }, no_wait());
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(called);
  EXPECT_EQ(remote.count("/builds.toml"), 1U);
}

}  // namespace
