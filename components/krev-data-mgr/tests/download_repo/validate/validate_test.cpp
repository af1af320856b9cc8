/*
 * Sets up a local cache of builds and a fake published repository, lets them differ in chosen ways
 * and checks what two entry points report. validate_cached_builds hashes the objects that the
 * published metadata names and gives each build an outcome. check_cached_builds_for_updates
 * compares the metadata tables and lists the builds that differ, without needing the objects
 * themselves. The cases put objects and metadata into the cache before writing the local index and
 * the published files, then make the call. Besides the results they check requests, log lines,
 * progress and, through inotify, how often object files are opened.
 */
#include "krev_data_mgr/download_repo/validate.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fmt/format.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../fake_repository.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas.hpp"
#include "qh_test_log/capture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace krev_data_mgr;
using namespace krev_data_mgr::download_repo;
using namespace qh_download_test;

// Counts the opens of files in the store's shard folders, as the kernel reports them.
class OpenCounter {
 public:
  // Watches are added for the shard folders that exist now, since inotify does not look into
  // subfolders. The objects therefore have to be stored before the counter is made, and opens from
  // before that moment are not counted.
  explicit OpenCounter(const fs::path& cas_root) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const auto& shard : fs::directory_iterator(cas_root)) {
      const int watch = ::inotify_add_watch(fd_, shard.path().c_str(), IN_OPEN);
      shards_[watch] = shard.path().filename().string();
    }
  }
  ~OpenCounter() { ::close(fd_); }
  // Reads the queue until it is empty, so a second call would report only what was opened since
  // the first.
  std::map<std::string, int> counts() {
    std::map<std::string, int> counts;
    // The kernel writes inotify_event records into this buffer and they are read in place, so it
    // needs their alignment.
    alignas(inotify_event) char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      // The descriptor does not block: with no event left, read returns -1 and the loop ends
      // instead of waiting for more.
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // An event about the watched folder itself, such as listing it, has no name and is left
        // out. For a file, the shard folder's name followed by the file's name gives the full
        // hash, so the keys can be compared with the hashes the test holds.
        if (event->len > 0) ++counts[shards_[event->wd] + event->name];
        // Records vary in length: len covers the name with its padding, and the next record begins
        // right after it.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return counts;
  }

 private:
  int fd_;
  std::map<int, std::string> shards_;
};

// A cache folder as the code under test expects it: builds.toml at the top, a folder per build
// beside it and the objects in common. The folder goes when the value is destroyed.
struct Cache {
  krev_core::TempDir dir{"qh-validate"};
  fs::path root() const { return dir.path(); }
  fs::path cas() const { return root() / "common"; }

  std::string object(std::string_view bytes) { return *CasStore::put(cas(), bytes); }
  // Replaces the object's bytes in place so that they no longer hash to its name.
  void damage(std::string_view hash) { write_file(*CasStore::object_path(cas(), hash), "not what the name says"); }
  // The text is written as it stands, so a test can store a file that does not parse. It does not
  // enter the build into the index; that takes a call to index.
  void build(const BuildEntry& entry, std::string_view metadata) {
    write_file(root() / entry.dir / "metadata.toml", metadata);
  }
  void index(const std::vector<BuildEntry>& entries) { write_file(root() / "builds.toml", index_text(entries)); }
};

// The time of the dump is the same in all entries, so entries differ just in what a test passes.
BuildEntry entry(std::uint32_t build, std::string dir, std::string version = "14.1.0") {
  return {std::move(version), build, std::move(dir), "2026-01-01T00:00:00+00:00[UTC]"};
}

// The order is missing, corrupt, stale: repair(0, 2, false) means two references to damaged
// objects and metadata that matches the published one.
ValidationOutcome repair(std::uint64_t missing, std::uint64_t corrupt, bool stale) {
  return {ValidationOutcome::NeedsRepair{{missing, corrupt, stale}}};
}

// Seven indexed builds share a few objects, so a single run shows the outcomes, the counting per
// reference and the hashing once per object together.
TEST(ValidateCachedBuilds, GivesEachOutcomeAndHashesEveryObjectOncePerRun) {
  Cache cache;
  FakeRepository remote;
  const auto shared1 = cache.object("shared one");
  const auto shared2 = cache.object("shared two");
  const auto own = cache.object("only build 300");
  const auto broken = cache.object("will be damaged");
  // Computed but not stored, so a build naming it has a missing object.
  const auto absent = content_hash(std::string_view("never stored"));
  cache.damage(broken);

  const auto b100 = entry(100, "14.1.0_100");
  const auto b200 = entry(200, "14.1.0_200");
  const auto b300 = entry(300, "14.1.0_300");
  const auto b400 = entry(400, "14.1.0_400");  // not published
  const auto b500 = entry(500, "14.1.0_500");  // published, but its metadata is not
  const auto b600 = entry(600, "14.1.0_600");  // no local metadata.toml: not validated
  const std::vector<std::pair<std::string, std::string>> clean_files{{"a/one.bin", shared1}, {"b/two.bin", shared2}};
  // Two paths of build 200 name the damaged object; build 300 names it too, and one object never stored.
  const std::vector<std::pair<std::string, std::string>> files200{
      {"a/one.bin", shared1}, {"b/bad1.bin", broken}, {"b/bad2.bin", broken}};
  const std::vector<std::pair<std::string, std::string>> files300{
      {"a/one.bin", shared1}, {"c/own.bin", own}, {"c/bad.bin", broken}, {"c/gone.bin", absent}};

  cache.build(b100, metadata_text("14.1.0", 100, clean_files, {}, true));  // differs only in `materialized`
  cache.build(b200, metadata_text("14.1.0", 200, files200));
  // The local file does not parse, so the build is stale, and its objects can be counted only from
  // the published metadata.
  cache.build(b300, "this is [not toml");
  cache.build(b400, metadata_text("14.1.0", 400, clean_files));
  cache.build(b500, metadata_text("14.1.0", 500, clean_files));
  const auto b700 = entry(700, "14.1.0_700");  // a folder named metadata.toml marks no finished build
  // The path exists but is no regular file. The published metadata for this build is put in place
  // below, so its absence from the result can come only from the local folder.
  fs::create_directories(cache.root() / b700.dir / "metadata.toml");
  cache.index({b100, b200, b300, b400, b500, b600, b700});

  // The published folder of build 200 has another name than the local one.
  remote.put("builds.toml", index_text({b100, entry(200, "remote_200"), b300, b500, b600, b700}));
  remote.put("14.1.0_700/metadata.toml", metadata_text("14.1.0", 700, clean_files));
  remote.put("14.1.0_100/metadata.toml", metadata_text("14.1.0", 100, clean_files));
  remote.put("remote_200/metadata.toml", metadata_text("14.1.0", 200, files200));
  // The object own is named in files and again in derived, which must still cost one open.
  remote.put("14.1.0_300/metadata.toml", metadata_text("14.1.0", 300, files300, {{"game_params.rkyv", own}}));

  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  qh_test::LogCapture log({"krev_data_mgr::download_repo"});
  // Made after the objects were stored and damaged, so the opens it sees come from the validation.
  OpenCounter opens(cache.cas());
  const auto result = validate_cached_builds(
      remote.repository(), cache.root(), test_client(),
      [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); }, no_wait());
  ASSERT_TRUE(result) << result.error().to_string();

  EXPECT_EQ(result->tip, kTip);
  // Build 200 names the damaged object at two paths and gets a corrupt count of 2, so references
  // are counted, not objects. Build 300 has one path to the damaged object and one to the object
  // that was not stored, giving 1 and 1. Builds 400 and 500 differ in what is absent, the index
  // entry or the metadata file, but share one outcome.
  const std::vector<BuildValidation> expected{
      {100, "14.1.0", {ValidationOutcome::Clean{}}},
      {200, "14.1.0", repair(0, 2, false)},
      {300, "14.1.0", repair(1, 1, true)},
      {400, "14.1.0", {ValidationOutcome::MissingFromRemote{}}},
      {500, "14.1.0", {ValidationOutcome::MissingFromRemote{}}},
  };
  EXPECT_EQ(result->builds, expected);
  // The total is 5, not 7: builds 600 and 700 have no regular metadata.toml and are dropped before
  // counting starts. The first report, with nothing done, comes before any build.
  EXPECT_EQ(progress,
            (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));

  const auto counts = opens.counts();
  // The damaged object has three references in two builds but is opened once. The object that was
  // not stored has no file to open and so has no entry here.
  EXPECT_EQ(counts, (std::map<std::string, int>{{shared1, 1}, {shared2, 1}, {own, 1}, {broken, 1}}));

  std::vector<std::string> errors;
  for (const auto& event : log.events())
    if (event.level == spdlog::level::err) errors.push_back(event.message);
  const auto line = fmt::format("references 1 corrupt content object(s): {}", broken);
  // The log line counts distinct objects, so build 200 reports 1 although its outcome counts 2
  // references.
  EXPECT_EQ(errors, (std::vector<std::string>{"build 200 (14.1.0) " + line, "build 300 (14.1.0) " + line}));

  // No metadata request for the unpublished build; the published folder name is the one asked for.
  const auto requested = remote.requested();
  // Looks for the folder suffix of build 400, which the published index leaves out, so there is no
  // address to ask for.
  EXPECT_EQ(std::count_if(requested.begin(), requested.end(),
                          [](const auto& t) { return t.find("_400") != std::string::npos; }),
            0);
  EXPECT_NE(std::find(requested.begin(), requested.end(), "/raw/owner/krev-replay-data/main/remote_200/metadata.toml"),
            requested.end());
  // Nothing was repaired or removed.
  EXPECT_TRUE(CasStore::contains(cache.cas(), broken));
}

// Build 1 is in order and listed first. Its result is still given up, because one unreadable
// published file fails the whole run.
TEST(ValidateCachedBuilds, FailsWithoutAListWhenPublishedMetadataDoesNotParse) {
  Cache cache;
  FakeRepository remote;
  const auto object = cache.object("x");
  const auto b1 = entry(1, "14.1.0_1");
  const auto b2 = entry(2, "14.1.0_2");
  cache.build(b1, metadata_text("14.1.0", 1, {{"x", object}}));
  cache.build(b2, metadata_text("14.1.0", 2, {{"x", object}}));
  cache.index({b1, b2});
  remote.put("builds.toml", index_text({b1, b2}));
  remote.put("14.1.0_1/metadata.toml", metadata_text("14.1.0", 1, {{"x", object}}));
  // Valid TOML of the wrong shape: files is a number where a table belongs.
  remote.put("14.1.0_2/metadata.toml", "files = 3");

  const auto result = validate_cached_builds(remote.repository(), cache.root(), test_client(), {}, no_wait());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "failed to parse remote metadata.toml");
}

// One bit flipped at rest keeps the object's name and size. Validation finds it; storing the same bytes again,
// as the next dump of a build holding that file does, mends it.
TEST(ValidateCachedBuilds, AnObjectDamagedAtRestIsMendedByStoringItsBytesAgain) {
  Cache cache;
  FakeRepository remote;
  const std::string bytes(3000, 'q');
  const auto hash = cache.object(bytes);
  std::string flipped = bytes;
  // Turns the 'q' (0x71) at this position into 'y' (0x79). The length stays 3000, so comparing
  // sizes would not notice it.
  flipped[1500] = static_cast<char>(flipped[1500] ^ 0x08);
  write_file(*CasStore::object_path(cache.cas(), hash), flipped);
  const auto b1 = entry(1, "14.1.0_1");
  const auto metadata = metadata_text("14.1.0", 1, {{"gui/x.png", hash}});
  cache.build(b1, metadata);
  cache.index({b1});
  remote.put("builds.toml", index_text({b1}));
  remote.put("14.1.0_1/metadata.toml", metadata);

  const auto damaged = validate_cached_builds(remote.repository(), cache.root(), test_client(), {}, no_wait());
  ASSERT_TRUE(damaged) << damaged.error().to_string();
  // The object is present, so it counts as corrupt and not as missing.
  EXPECT_EQ(damaged->builds, (std::vector<BuildValidation>{{1, "14.1.0", repair(0, 1, false)}}));

  // Storing the bytes again must replace the damaged file. If put stopped at finding a file of
  // that name, the second validation would report the same damage.
  ASSERT_EQ(cache.object(bytes), hash);
  const auto mended = validate_cached_builds(remote.repository(), cache.root(), test_client(), {}, no_wait());
  ASSERT_TRUE(mended) << mended.error().to_string();
  EXPECT_EQ(mended->builds, (std::vector<BuildValidation>{{1, "14.1.0", {ValidationOutcome::Clean{}}}}));
}

// No local index is written here, so the cache holds no builds at all.
TEST(ValidateCachedBuilds, EmptyLocalIndexStillAsksTheRepositoryAndReportsNothing) {
  Cache cache;
  FakeRepository remote;
  remote.put("builds.toml", index_text({entry(1, "14.1.0_1")}));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  const auto result = validate_cached_builds(
      remote.repository(), cache.root(), test_client(),
      [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); }, no_wait());
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->builds.empty());
  // A single report of nothing out of nothing, so a caller's progress display still gets a call.
  EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}}));
  // The two requests are for the tip and for builds.toml; no metadata is asked for without a local
  // build.
  EXPECT_EQ(remote.requested().size(), 2U);

  // An unreadable published index is an error even when there is nothing local to validate.
  FakeRepository unpublished;  // no builds.toml at all
  EXPECT_FALSE(validate_cached_builds(unpublished.repository(), cache.root(), test_client(), {}, no_wait()));
}

// Folder names come from the remote index too: one that is not a plain name is neither read nor requested.
TEST(ValidateCachedBuilds, HostileFolderNamesReadAndRequestNothing) {
  Cache cache;
  FakeRepository remote;
  const auto object = cache.object("x");
  const auto metadata = metadata_text("14.1.0", 7, {{"x", object}});
  // A metadata.toml outside the cache that a joined "../outside" would find.
  write_file(cache.root().parent_path() / (cache.root().filename().string() + "-outside") / "metadata.toml", metadata);
  // Joined to the cache root, this name leads to the folder written just above, so a plain path
  // join would find a readable metadata.toml there.
  const auto local_bad = entry(7, "../" + cache.root().filename().string() + "-outside");
  const auto local_good = entry(8, "14.1.0_8");
  cache.build(local_good, metadata_text("14.1.0", 8, {{"x", object}}));
  cache.index({local_bad, local_good});
  // The two builds are opposites: build 7 has a bad local name and a plain published one, build 8
  // a plain local name and a bad published one.
  remote.put("builds.toml", index_text({entry(7, "14.1.0_7"), entry(8, "..")}));

  const auto result = validate_cached_builds(remote.repository(), cache.root(), test_client(), {}, no_wait());
  ASSERT_TRUE(result) << result.error().to_string();
  // Build 7 is dropped entirely because its local folder is not looked at. Build 8 is treated as
  // if it were not published.
  EXPECT_EQ(result->builds, (std::vector<BuildValidation>{{8, "14.1.0", {ValidationOutcome::MissingFromRemote{}}}}));
  for (const auto& target : remote.requested()) EXPECT_EQ(target.find("metadata.toml"), std::string::npos) << target;
  // This folder lies beside the temporary one, not inside it, so it has to be removed here.
  fs::remove_all(cache.root().parent_path() / (cache.root().filename().string() + "-outside"));
}

// With the tip already known the answer must be an empty list after a single request.
TEST(CheckCachedBuildsForUpdates, KnownTipCostsOneRequest) {
  Cache cache;
  FakeRepository remote;
  // Damaged local metadata would put the build on the list if it were compared, so the empty
  // result below shows that no comparison took place.
  cache.build(entry(1, "14.1.0_1"), "damaged [");
  cache.index({entry(1, "14.1.0_1")});
  remote.put("builds.toml", index_text({entry(1, "14.1.0_1")}));
  remote.put("14.1.0_1/metadata.toml", metadata_text("14.1.0", 1, {}));

  const auto same = check_cached_builds_for_updates(kTip, remote.repository(), cache.root(), test_client(), no_wait());
  ASSERT_TRUE(same);
  EXPECT_EQ(same->tip, kTip);
  EXPECT_TRUE(same->builds.empty());
  EXPECT_EQ(remote.requested().size(), 1U);

  // The same cache with another tip does compare, and the damaged build is listed.
  const auto moved =
      check_cached_builds_for_updates("an older tip", remote.repository(), cache.root(), test_client(), no_wait());
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->builds, (std::vector<BuildUpdateStatus>{{1, "14.1.0"}}));
}

TEST(CheckCachedBuildsForUpdates, ListsBuildsWhosePublishedTablesDifferInLocalOrder) {
  Cache cache;
  FakeRepository remote;
  const auto a = content_hash(std::string_view("a"));
  const auto b = content_hash(std::string_view("b"));
  // Deliberately not in numeric order: the expected list 50, 20, 70 can then come only from the
  // order of the local index. The hashes a and b are not stored anywhere, and a build naming them
  // still counts as up to date when its tables match.
  const std::vector<BuildEntry> local{entry(50, "14.1.0_50"), entry(10, "14.1.0_10"), entry(20, "14.1.0_20"),
                                      entry(30, "14.1.0_30"), entry(40, "14.1.0_40"), entry(60, "14.1.0_60"),
                                      entry(70, "14.1.0_70")};
  // 50: derived differs; 10: only version, build and materialized differ; 20: local unparsable;
  // 30: published unparsable; 40: published file absent; 60: not published; 70: files differ.
  cache.build(local[0], metadata_text("14.1.0", 50, {{"x", a}}, {{"d", a}}));
  cache.build(local[1], metadata_text("14.0.9", 11, {{"x", a}}, {}, true));
  cache.build(local[2], "[[[");
  cache.build(local[3], metadata_text("14.1.0", 30, {{"x", a}}));
  cache.build(local[4], metadata_text("14.1.0", 40, {{"x", a}}));
  cache.build(local[5], metadata_text("14.1.0", 60, {{"x", a}}));
  cache.build(local[6], metadata_text("14.1.0", 70, {{"x", a}}));
  cache.index(local);
  // Leaves out local[5], which is build 60.
  remote.put("builds.toml", index_text({local[0], local[1], local[2], local[3], local[4], local[6]}));
  remote.put("14.1.0_50/metadata.toml", metadata_text("14.1.0", 50, {{"x", a}}, {{"d", b}}));
  remote.put("14.1.0_10/metadata.toml", metadata_text("14.1.0", 10, {{"x", a}}));
  remote.put("14.1.0_20/metadata.toml", metadata_text("14.1.0", 20, {{"x", a}}));
  remote.put("14.1.0_30/metadata.toml", "version = 3");
  remote.put("14.1.0_70/metadata.toml", metadata_text("14.1.0", 70, {{"x", a}, {"y", b}}));

  qh_test::LogCapture log({"krev_data_mgr::download_repo"});
  const auto result =
      check_cached_builds_for_updates(std::nullopt, remote.repository(), cache.root(), test_client(), no_wait());
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(result->builds, (std::vector<BuildUpdateStatus>{{50, "14.1.0"}, {20, "14.1.0"}, {70, "14.1.0"}}));
  // Just the start of the message is compared, because the rest is the parser's own wording.
  bool warned = false;
  for (const auto& event : log.events())
    warned |= event.level == spdlog::level::warn &&
              event.message.starts_with("could not parse remote metadata for build 30: ");
  EXPECT_TRUE(warned);
}

// A 403 ends the run, whereas the absent file of build 40 in the case above merely left that build
// off the list.
TEST(CheckCachedBuildsForUpdates, FailedMetadataRequestFailsTheRun) {
  Cache cache;
  FakeRepository remote;
  cache.build(entry(1, "14.1.0_1"), metadata_text("14.1.0", 1, {}));
  cache.index({entry(1, "14.1.0_1")});
  remote.put("builds.toml", index_text({entry(1, "14.1.0_1")}));
  remote.put("14.1.0_1/metadata.toml", "forbidden", 403);
  EXPECT_FALSE(
      check_cached_builds_for_updates(std::nullopt, remote.repository(), cache.root(), test_client(), no_wait()));
}

}  // namespace
