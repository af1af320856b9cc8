// The game data session against the sample installation and a counting stand-in loader.

#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/data/game_data/load_game_files.hpp"
#include "quillhaven/data/game_data/resolve_build.hpp"
#include "quillhaven/data/versioned_constants/networking.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <thread>

namespace quillhaven::data::game_data {
namespace {

namespace fs = std::filesystem;
// Both sample load tests use this number. The sample's bin folder must hold exactly this one
// build, because the load test compares the whole list of available builds with it.
constexpr std::uint32_t kSampleBuild = 8123456;

// Makes a build without archives: the file tree is empty and only the constants text is set. Each
// call returns a new object, so two handles for the same number are not equal. The tests rely on
// this when they compare handles to learn whether a build was loaded again.
SharedBuildData handle(std::uint32_t build, std::string constants = "null") {
  BuildData data(build, dovuzeruro::data::VirtualPath(nullptr));
  data.versioned_constants = std::make_shared<const std::string>(std::move(constants));
  return std::make_shared<SharedBuild>(std::move(data));
}

// Keeps the order of loaded_builds, so one comparison checks both which builds are held and their
// order: the current one first, then the recent ones from least to most recently used.
std::vector<std::uint32_t> numbers(const GameDataRegistry& registry) {
  std::vector<std::uint32_t> out;
  for (const auto& h : registry.loaded_builds()) out.push_back(h->data.build);
  return out;
}

// Works through the cache by hand, with no look-up that could load anything, so the folder "/g"
// does not have to exist.
TEST(GameDataRegistry, KeepsCurrentAndTwoRecentBuildsInUseOrder) {
  GameDataRegistry registry("/g", "en", "");
  EXPECT_TRUE(registry.loaded_builds().empty());
  registry.set_current(1, handle(1));
  // The current build has its own place and does not count towards the two recent ones, so
  // inserting 10 and 20 pushes nothing out.
  registry.insert_build(10, handle(10));
  registry.insert_build(20, handle(20));
  EXPECT_EQ(numbers(registry), (std::vector<std::uint32_t>{1, 10, 20}));

  ASSERT_TRUE(registry.cached_build(10));  // a hit becomes the most recent
  EXPECT_EQ(numbers(registry), (std::vector<std::uint32_t>{1, 20, 10}));
  ASSERT_TRUE(registry.cached_build(1));  // the current one leaves the order alone
  EXPECT_EQ(numbers(registry), (std::vector<std::uint32_t>{1, 20, 10}));

  // This look-up counts as a use and turns the recent order from 20, 10 into 10, 20. Holding the
  // handle lets the test check later that eviction drops only the registry's own reference.
  const auto evicted = registry.cached_build(20).value();
  // Without this use, 10 would be the least recent and would leave instead. It makes the recent
  // order 20, 10, so inserting 30 removes 20 and leaves 10, 30.
  registry.cached_build(10);
  registry.insert_build(30, handle(30));  // 20 is least recent and leaves
  EXPECT_EQ(numbers(registry), (std::vector<std::uint32_t>{1, 10, 30}));
  EXPECT_EQ(evicted->data.build, 20U);  // a handed-out handle stays valid
  EXPECT_FALSE(registry.cached_build(20));

  registry.set_current(30, handle(30));  // taken out of the recent list; the old current is gone
  EXPECT_EQ(numbers(registry), (std::vector<std::uint32_t>{30, 10}));

  const GameDataRegistry copy = registry;  // copies share the loaded builds
  // The recent list held only 10 after 30 became current, so 40 fits without an eviction. The
  // insert goes through a const copy and still shows in the original.
  copy.insert_build(40, handle(40));
  EXPECT_EQ(numbers(registry), (std::vector<std::uint32_t>{30, 10, 40}));
}

// Covers three outcomes of a look-up: build 100 loads, 200 is installed but fails to load, and 300
// has no folder at all.
TEST(GameDataRegistry, LoadsABuildOnceAndRemembersOneThatIsMissing) {
  krev_core::TempDir dir;
  fs::create_directories(dir.path() / "bin" / "100");
  fs::create_directories(dir.path() / "bin" / "200");
  GameDataRegistry registry(dir.path(), "en", "");
  // Atomic because the loader runs on whichever of the four threads gets to load.
  std::atomic<int> loads{0};
  std::vector<std::string> fallbacks;
  std::mutex fallbacks_mutex;
  registry.load_live = [&](const fs::path&, std::uint32_t build, std::string_view,
                           std::shared_ptr<const std::string> fallback,
                           std::optional<krev_core::GameVersion>) -> std::expected<BuildData, krev_core::ErrorReport> {
    ++loads;
    {
      // The inner block releases the lock before the sleep, so a slow load does not hold up
      // another one that wants to note its fallback.
      std::lock_guard lock(fallbacks_mutex);
      fallbacks.push_back(*fallback);
    }
    // Keeps the first load running long enough for the other threads to ask for the same build
    // meanwhile. Without the pause they could simply find it cached, and the test would say little
    // about simultaneous requests.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (build == 200) return std::unexpected(krev_core::ErrorReport("broken archives"));
    BuildData data(build, dovuzeruro::data::VirtualPath(nullptr));
    // The constants name their build, so a later load's fallback text shows which build it was
    // taken from.
    data.versioned_constants = std::make_shared<const std::string>("{\"of\":" + std::to_string(build) + "}");
    return data;
  };
  // Must exist before the look-ups below, whose messages are counted at the end.
  qh_test::LogCapture log({"quillhaven::data::krev_data"});

  // The fourth part of the version is the build number, and 0 there means it is unknown.
  EXPECT_FALSE(registry.resolve({15, 2, 0, 0}));  // no build number: nothing is looked up
  EXPECT_EQ(loads, 0);

  std::vector<std::jthread> threads;
  // One slot per thread, sized up front: each thread writes only its own element, so the vector
  // needs no lock.
  std::vector<SharedBuildData> results(4);
  for (std::size_t i = 0; i < results.size(); ++i) {
    // The index is captured by value because the loop changes it while earlier threads run. A
    // failed look-up turns into a null handle, which the assertion after the join catches.
    threads.emplace_back([&, i] { results[i] = registry.resolve({15, 2, 0, 100}).value_or(nullptr); });
  }
  // Destroying a jthread joins it, so all results are written before they are read below.
  threads.clear();
  EXPECT_EQ(loads, 1);
  // Compares handles, not contents: all four threads must have received the same object. Four
  // nulls would pass too, which is why the next line asserts that the first is set.
  for (const auto& result : results) EXPECT_EQ(result, results[0]);
  ASSERT_TRUE(results[0]);

  // The first miss marks 300 as unavailable. The second call is answered from that mark, and only
  // it logs the "already looked for" message, hence a count of 1 below.
  EXPECT_FALSE(registry.resolve_build(300));  // not installed, not loaded
  EXPECT_FALSE(registry.resolve_build(300));
  EXPECT_FALSE(registry.resolve_build(200));  // installed, but the load fails
  // One load for 100 and one failed load for 200; 300 did not reach the loader.
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(fallbacks.back(), "{\"of\":100}");  // the nearest older build's constants stand in
  // Nothing was loaded when 100 was requested, so its loader received the JSON text null instead
  // of another build's constants.
  EXPECT_EQ(fallbacks.front(), "null");

  const auto messages = log.messages();
  EXPECT_EQ(std::ranges::count(messages, "Build 300 was already looked for and is not available"), 1);
  EXPECT_EQ(std::ranges::count(messages, "Could not load data for build 200 from live install: broken archives"), 1);
}

// Replays of three builds opened from several threads at once, in an order that keeps the recent list turning
// over: each build is loaded on its first replay only, and every replay gets that build's data.
TEST(GameDataRegistry, ManyReplaysOfThreeBuildsLoadEachBuildOnce) {
  krev_core::TempDir dir;
  for (const char* build : {"101", "102", "103"}) fs::create_directories(dir.path() / "bin" / build);
  GameDataRegistry registry(dir.path(), "en", "");
  // Guards the counting map, which the loader may change from several threads. The test reads the
  // map without the lock only after the threads are joined.
  std::mutex loads_mutex;
  std::map<std::uint32_t, int> loads;
  registry.load_live = [&](const fs::path&, std::uint32_t build, std::string_view, std::shared_ptr<const std::string>,
                           std::optional<krev_core::GameVersion>) -> std::expected<BuildData, krev_core::ErrorReport> {
    std::lock_guard lock(loads_mutex);
    ++loads[build];
    return BuildData(build, dovuzeruro::data::VirtualPath(nullptr));
  };
  // Making 101 current keeps it out of the recent list, so 102 and 103 fill the two recent places
  // and nothing is evicted. A fourth build would force reloads and break the count of one load
  // each.
  registry.set_current(101, *registry.resolve_build(101));

  constexpr int kReplays = 3000;
  std::atomic<int> wrong{0};
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // The threads split the replays by stride: thread 1 takes 1, 5, 9 and so on, so each index
      // is handled exactly once.
      for (int i = t; i < kReplays; i += 4) {
        // Gives a rotating build per thread. For thread 0, i = 0, 4, 8 gives 0, 28, 56, which
        // modulo 3 is 0, 1, 2, so builds 101, 102, 103 in turn.
        const auto build = static_cast<std::uint32_t>(101 + (i * 7 + t) % 3);
        const auto data = registry.resolve({14, 3, 0, build});
        // Counts mismatches and checks the total once after the join, so a failure gives one
        // result instead of up to 3000 messages from several threads.
        if (!data || (*data)->data.build != build) ++wrong;
      }
    });
  }
  threads.clear();
  EXPECT_EQ(wrong, 0);
  // Comparing the whole map also rules out a load for some other number.
  EXPECT_EQ(loads, (std::map<std::uint32_t, int>{{101, 1}, {102, 1}, {103, 1}}));
}

// Records the constants jobs the session sends.
class RecordingJobs final : public state::tab_state::NetworkJobSender {
 public:
  // Notes build and version of constants jobs, ignores jobs of other types, and returns null in
  // each case. The job is destroyed when this returns, so the values are copied into the list.
  std::unique_ptr<state::tab_state::NetworkJob> send(std::unique_ptr<state::tab_state::NetworkJob> job) override {
    if (auto* fetch = dynamic_cast<versioned_constants::FetchVersionedConstants*>(job.get())) {
      jobs.emplace_back(fetch->build, fetch->version);
    }
    return nullptr;
  }
  std::vector<std::pair<std::uint32_t, std::optional<std::string>>> jobs;
};

// A game-data cache with a hand-written index and dump folders, searched through a stand-in loader that
// records which folder it was handed and loads a build whose constants do not fit.
class CacheSearch : public ::testing::Test {
 protected:
  // Creates the cache folder but no game folder, so no build counts as installed unless a test
  // adds its bin folder. Both loaders are replaced before any look-up.
  void SetUp() override {
    fs::create_directories(cache_);
    registry_.load_live =
        [this](const fs::path&, std::uint32_t build, std::string_view, std::shared_ptr<const std::string>,
               std::optional<krev_core::GameVersion>) -> std::expected<BuildData, krev_core::ErrorReport> {
      // Noted before the failure is returned, so a test can tell that the live install was tried
      // before the search moved on to the cache.
      live_tries_.push_back(build);
      return std::unexpected(krev_core::ErrorReport("no archives"));
    };
    registry_.load_dump =
        [this](const fs::path& dump_dir, std::uint32_t build, std::string_view, std::shared_ptr<const std::string>,
               std::optional<krev_core::GameVersion> version) -> std::expected<BuildData, krev_core::ErrorReport> {
      dumps_.push_back(dump_dir);
      if (dump_dir.filename() == "broken") return std::unexpected(krev_core::ErrorReport("no metadata"));
      BuildData data(build, dovuzeruro::data::VirtualPath(nullptr));
      data.version = version;
      data.dump_dir = dump_dir;
      // This flag is what makes the session ask for better constants, which the tests see as an
      // entry in the job list.
      data.constants_mismatch = true;
      return data;
    };
    // The fixture keeps its own reference to the sender, so the recorded jobs can be read after
    // the look-up.
    registry_.networking_jobs = jobs_;
  }
  // Opening the file truncates it, so a second call replaces the index. The temporary stream is
  // closed at the end of the statement, which puts the text on disk before the next look-up.
  void write_index(std::string_view text) const { std::ofstream(cache_ / "builds.toml") << text; }
  // With the flag off, the folder exists but lacks metadata.toml, the mark by which the search
  // tells a dump from any other folder.
  void make_dump(const std::string& name, bool with_metadata = true) const {
    fs::create_directories(cache_ / name);
    if (with_metadata) std::ofstream(cache_ / name / "metadata.toml") << "version = \"13.5.0\"\n";
  }

  // Must stay the first member: members are initialised in declaration order, and both the cache
  // path and the registry are built from this folder's path.
  krev_core::TempDir root_{"qh-registry-cache"};
  fs::path cache_ = root_.path() / "cache";
  GameDataRegistry registry_{root_.path() / "game", "en", cache_.string()};
  std::shared_ptr<RecordingJobs> jobs_ = std::make_shared<RecordingJobs>();
  std::vector<std::uint32_t> live_tries_;
  std::vector<fs::path> dumps_;
};

constexpr std::string_view kTwoBuildsOfOneVersion = R"(
[[builds]]
version = "13.5.0"
build = 100
dir = "13.5.0_100"
dumped_at = "2026-01-01"

[[builds]]
version = "13.5.0"
build = 120
dir = "13.5.0_120"
dumped_at = "2026-01-02"
)";

TEST_F(CacheSearch, LoadsAnIndexedDumpAndAsksForConstantsThatFit) {
  write_index(kTwoBuildsOfOneVersion);
  // This makes the live install the first source tried. Its failure must lead on to the index and
  // not end the look-up.
  fs::create_directories(root_.path() / "game" / "bin" / "120");  // installed, but its load fails
  qh_test::LogCapture log({"quillhaven::data::krev_data"});

  const auto loaded = registry_.resolve({13, 5, 0, 120});
  ASSERT_TRUE(loaded);
  EXPECT_EQ(live_tries_, std::vector<std::uint32_t>{120});
  // The entry with the exact number is used, although 100 has the same version and stands first in
  // the index.
  EXPECT_EQ(dumps_, std::vector<fs::path>{cache_ / "13.5.0_120"});
  EXPECT_EQ(registry_.cached_build(120), loaded);
  EXPECT_EQ(jobs_->jobs, (std::vector<std::pair<std::uint32_t, std::optional<std::string>>>{{120, "13.5.0"}}));
  EXPECT_EQ(std::ranges::count(log.messages(), "Could not load data for build 120 from live install: no archives"), 1);
}

TEST_F(CacheSearch, FallsBackToTheNearestBuildOfTheSameVersion) {
  write_index(kTwoBuildsOfOneVersion);
  qh_test::LogCapture log({"quillhaven::data::krev_data"});

  // Without a version and without a loaded build nothing hints at 13.5.0.
  EXPECT_FALSE(registry_.resolve_build(110));
  // The fallback to a near build works only within one version, and a bare build number gives none
  // to match.
  EXPECT_TRUE(dumps_.empty());

  // The fixture's registry has just marked 110 as unavailable and would answer from that mark, so
  // the second half needs a session with no memory.
  GameDataRegistry fresh(root_.path() / "game", "en", cache_.string());
  // The copied loader still writes to this fixture's list of folders, so the check below sees what
  // the new session loads.
  fresh.load_dump = registry_.load_dump;
  const auto loaded = fresh.resolve({13, 5, 0, 110});  // 100 and 120 are equally near: the first wins
  ASSERT_TRUE(loaded);
  EXPECT_EQ(dumps_, std::vector<fs::path>{cache_ / "13.5.0_100"});
  EXPECT_EQ(fresh.cached_build(110), loaded);  // stored under the number asked for
  // The message names the build whose data is really used, 100, so a reader of the log can tell
  // that 110 was replaced.
  EXPECT_EQ(std::ranges::count(log.messages(), "No exact data for build 110; using 13.5.0 (build 100)"), 1);
}

// Once the build's own dump lands (a download), its stand-in goes and the next look-up loads the build's
// own folder; exactly loaded builds are kept.
TEST_F(CacheSearch, AStandInGivesWayToTheBuildsOwnDump) {
  write_index(kTwoBuildsOfOneVersion);
  // The index has no 110 yet, so this handle holds the data of 100 under the number 110.
  const auto stand_in = registry_.resolve({13, 5, 0, 110});
  ASSERT_TRUE(stand_in);
  const auto exact = registry_.resolve({13, 5, 0, 120});
  ASSERT_TRUE(exact);
  EXPECT_EQ(dumps_, (std::vector<fs::path>{cache_ / "13.5.0_100", cache_ / "13.5.0_120"}));

  // Stands in for a finished download by adding a third entry. The open session has to notice it,
  // so the index must be read again at the next look-up.
  write_index(std::string(kTwoBuildsOfOneVersion) +
              "\n[[builds]]\nversion = \"13.5.0\"\nbuild = 110\ndir = \"13.5.0_110\"\ndumped_at = \"2026-01-03\"\n");
  // For a build loaded from its own data this returns false and changes nothing; the next line
  // checks that the same handle is still cached.
  EXPECT_FALSE(registry_.forget_stand_in(120));
  EXPECT_EQ(registry_.cached_build(120), exact);
  EXPECT_TRUE(registry_.forget_stand_in(110));
  EXPECT_FALSE(registry_.cached_build(110));
  const auto own = registry_.resolve({13, 5, 0, 110});
  ASSERT_TRUE(own);
  // A new handle shows that the data was loaded again and the old object was not reused.
  EXPECT_NE(own, stand_in);
  EXPECT_EQ(dumps_.back(), cache_ / "13.5.0_110");
  EXPECT_FALSE(registry_.forget_stand_in(110)) << "its own data is no stand-in";
  EXPECT_EQ(registry_.cached_build(110), own);
}

TEST_F(CacheSearch, NeverJoinsAFolderNameThatLeavesTheCache) {
  // An absolute path matters because joining one with operator/ discards the cache path in front
  // of it. "a/b" would stay below the cache but is refused as well: only the plain name of a
  // direct subfolder is accepted.
  for (const std::string_view dir : {"../outside", "/abs/13.5.0_130", "a/b", ".."}) {
    write_index(fmt::format("[[builds]]\nversion = \"13.5.0\"\nbuild = 130\ndir = \"{}\"\ndumped_at = \"x\"\n", dir));
    // A new session per name, because the failed look-up of 130 is remembered and would hide the
    // later cases.
    GameDataRegistry registry(root_.path() / "game", "en", cache_.string());
    registry.load_dump = registry_.load_dump;
    // Created inside the loop so that a message from an earlier name cannot satisfy the check for
    // this one.
    qh_test::LogCapture log({"quillhaven::data::krev_data"});
    EXPECT_FALSE(registry.resolve({13, 5, 0, 130})) << dir;
    EXPECT_TRUE(registry.is_unavailable(130)) << dir;
    const auto messages = log.messages();
    EXPECT_TRUE(
        std::ranges::any_of(messages, [](const std::string& m) { return m.contains("not a folder of the cache"); }))
        << dir << ": " << fmt::format("{}", fmt::join(messages, " | "));
  }
  // The entries are turned down before the loader is called, not by a failing load.
  EXPECT_TRUE(dumps_.empty());
}

// No index exists at first, so the search goes through folder names. The build number must be the
// whole last part of the name, and the folder must hold metadata.toml.
TEST_F(CacheSearch, ScansLegacyFoldersOnlyWithoutAnIndex) {
  // The first two names contain 110 but end in another number or a letter, and old_110 has no
  // metadata, so just dump_110 qualifies.
  make_dump("dump_1100");
  make_dump("dump_110x");
  make_dump("old_110", false);
  make_dump("dump_110");
  qh_test::LogCapture log({"quillhaven::data::krev_data"});

  const auto loaded = registry_.resolve({13, 5, 0, 110});
  ASSERT_TRUE(loaded);
  EXPECT_EQ(dumps_, std::vector<fs::path>{cache_ / "dump_110"});
  EXPECT_TRUE(jobs_->jobs.empty());  // a legacy dump never asks for constants

  // An index that lists other builds ends the search before the folders.
  write_index("[[builds]]\nversion = \"14.0.0\"\nbuild = 900\ndir = \"14.0.0_900\"\ndumped_at = \"x\"\n");
  // A folder that would match if names were still scanned; the index written above must keep it
  // from being used.
  make_dump("dump_111");
  EXPECT_FALSE(registry_.resolve_build(111));
  EXPECT_EQ(dumps_.size(), 1U);
  EXPECT_TRUE(registry_.is_unavailable(111));
}

TEST_F(CacheSearch, GoesOnAfterABrokenLegacyDump) {
  make_dump("broken_7");
  make_dump("good_7");
  qh_test::LogCapture log({"quillhaven::data::krev_data"});
  ASSERT_TRUE(registry_.resolve_build(7));
  EXPECT_EQ(dumps_.back(), cache_ / "good_7");
  // The listing's order decides whether the broken one came first; when it did, its failure is logged.
  if (dumps_.size() == 2) {
    EXPECT_EQ(std::ranges::count(log.messages(), "Could not load build 7 from legacy dump: no metadata"), 1);
  }
}

TEST(GameDataRegistry, RebuildsEveryLoadedBuildAndReportsAnyFailure) {
  GameDataRegistry registry("/g", "en", "");
  // The callback would report failure, but with no builds loaded it is not called, and the result
  // is true.
  EXPECT_TRUE(registry.rebuild_all_with_new_constants([](BuildData&) { return false; }));  // none loaded
  registry.set_current(1, handle(1));
  registry.insert_build(2, handle(2));
  registry.insert_build(3, handle(3));
  std::vector<std::uint32_t> rebuilt;
  const bool ok = registry.rebuild_all_with_new_constants([&](BuildData& data) {
    rebuilt.push_back(data.build);
    // Fails in the middle on purpose: 3 must still be rebuilt after 2 fails, and the one failure
    // must still turn the overall result false.
    return data.build != 2;
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(rebuilt, (std::vector<std::uint32_t>{1, 2, 3}));
}

// Each routine's entry is one info line with its fields; a version without a build looks nothing up.
TEST(GameDataRegistry, EachRoutineLogsItsSpanWithItsFields) {
  krev_core::TempDir dir;
  GameDataRegistry registry(dir.path(), "en", (dir.path() / "no-cache").string());
  qh_test::LogCapture log({"quillhaven::data::krev_data"});
  // Returns the info messages since the last call and then clears the capture, so each check below
  // sees only its own routine's lines.
  const auto infos = [&] {
    std::vector<std::string> out;
    for (const auto& event : log.events()) {
      if (event.level == spdlog::level::info) out.push_back(event.message);
    }
    log.clear();
    return out;
  };

  EXPECT_FALSE(registry.resolve(krev_core::GameVersion{14, 3, 0, 0}));
  // Compares messages of all levels, so this also shows that no inner look-up was started for
  // build 0.
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"resolve{version=Version { major: 14, minor: 3, patch: 0, build: 0 }}"}));
  // The check above read the log directly and left it filled, so it has to be emptied before the
  // next routine.
  log.clear();
  EXPECT_TRUE(registry.rebuild_all_with_new_constants([](BuildData&) { return true; }));
  EXPECT_EQ(infos(), (std::vector<std::string>{"rebuild_all_with_new_constants"}));
  EXPECT_FALSE(registry.resolve_build(77));
  // The two lines show the nesting: the look-up by number passes on to the one with a version,
  // giving it none.
  EXPECT_EQ(infos(),
            (std::vector<std::string>{"resolve_build{build=77}", "resolve_build_with_version{build=77 version=None}"}));
}

TEST(ResolveBuild, AnswersLoadedBuildsAndNamesOnesThatCannotBeLoaded) {
  krev_core::TempDir dir;
  GameDataRegistry registry(dir.path(), "en", (dir.path() / "no-cache").string());
  registry.insert_build(42, handle(42));
  int loads = 0;
  // Only counts calls. Build 77 has no folder under bin, so the count must stay 0 and the error
  // text must come from the look-up itself.
  registry.load_live = [&](const fs::path&, std::uint32_t, std::string_view, std::shared_ptr<const std::string>,
                           std::optional<krev_core::GameVersion>) -> std::expected<BuildData, krev_core::ErrorReport> {
    ++loads;
    return std::unexpected(krev_core::ErrorReport("unused"));
  };

  const auto loaded = resolve_build_outcome(registry, 42);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(std::get<state::task::BackgroundTaskResult::BuildDataLoaded>(loaded->value).build, 42U);

  // With only a build number known, the number also fills the version part of the text. The outer
  // context comes first, followed by the reason.
  const std::string text = resolve_build_outcome(registry, 77).error().to_string();
  EXPECT_EQ(text,
            "game data could not be loaded for this build: Game data for replay build 77 (version 77) is not "
            "available. The game installation does not contain this build.");
  EXPECT_EQ(resolve_build_outcome(registry, 77).error().to_string(), text);  // remembered, not looked for again
  EXPECT_EQ(loads, 0);

  // The thread sends its one message on the task's channel, then ends its events.
  auto task = start_resolve_build(registry, 42);
  EXPECT_EQ(std::get<state::task::BackgroundTaskKind::LoadingBuild>(task.kind.value).build, 42U);
  std::vector<state::task::BackgroundTaskOutcome> outcomes;
  // Limits the polling below: if the thread does not finish, the test fails at the assertion on
  // the end flag instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    for (auto& message : task.receiver->drain(nullptr)) {
      if (auto* outcome = std::get_if<state::task::BackgroundTaskOutcome>(&message)) {
        outcomes.push_back(std::move(*outcome));
      } else {
        // Anything other than an outcome counts as the end of the stream. The rest of the drained
        // batch is still read, so an extra outcome in it would show up in the count.
        ended = true;
      }
    }
    std::this_thread::yield();
  }
  // Checked before the count, since a count of one means little while the thread could still be
  // sending.
  ASSERT_TRUE(ended);
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_TRUE(outcomes[0]);
}

// A build that is not installed comes from its dump in the game-data cache: the folder the loader was
// asked for, per case.
TEST(GameDataRegistry, LoadsABuildThatIsNotInstalledFromItsDumpInTheCache) {
  // Builds one index entry as TOML text, so a case can be written on a line or two.
  const auto entry = [](const char* version, int build, const char* dir) {
    return std::string("[[builds]]\nversion = \"") + version + "\"\nbuild = " + std::to_string(build) + "\ndir = \"" +
           dir + "\"\ndumped_at = \"x\"\n";
  };
  // An unset loaded_from means the look-up must fail without calling the loader at all.
  struct Case {
    const char* name;
    std::string index;                                  // builds.toml; none when empty
    std::vector<std::pair<std::string, bool>> folders;  // name, holds metadata.toml
    krev_core::GameVersion wanted;
    std::optional<std::string> loaded_from;
  };
  // In the second case 9999 is wanted and the index offers 9998 of the same version, so folder
  // 14.1.0_9998 is loaded and kept as 9999. The sixth case has a folder with exactly the right
  // name, but the index that lists only another build stops it from being found.
  const Case cases[] = {
      {"indexed exactly", entry("14.1.0", 9999, "dump_a"), {{"dump_a", true}}, {14, 1, 0, 9999}, "dump_a"},
      {"nearest build of the version",
       entry("14.1.0", 9998, "14.1.0_9998"),
       {{"14.1.0_9998", true}},
       {14, 1, 0, 9999},
       "14.1.0_9998"},
      {"no build of another version",
       entry("14.1.0", 9998, "14.1.0_9998"),
       {{"14.1.0_9998", true}},
       {14, 2, 0, 9999},
       std::nullopt},
      {"legacy folder without an index", "", {{"14.1.0_9999", true}}, {14, 1, 0, 9999}, "14.1.0_9999"},
      {"legacy folder without metadata", "", {{"14.1.0_9999", false}}, {14, 1, 0, 9999}, std::nullopt},
      {"an index of other builds only",
       entry("14.2.0", 5, "14.2.0_5"),
       {{"14.1.0_9999", true}},
       {14, 1, 0, 9999},
       std::nullopt},
      {"an index entry outside the cache", entry("14.1.0", 9999, ".."), {}, {14, 1, 0, 9999}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders are new for each case, so neither files nor remembered failures carry over. The
    // game folder stays empty, which leaves the cache as the only source.
    krev_core::TempDir game;
    krev_core::TempDir cache;
    // No file is written for an empty text, because the folder scan depends on the index being
    // absent.
    if (!c.index.empty()) std::ofstream(cache.path() / "builds.toml") << c.index;
    for (const auto& [name, metadata] : c.folders) {
      fs::create_directories(cache.path() / name);
      if (metadata) std::ofstream(cache.path() / name / "metadata.toml") << "";
    }
    GameDataRegistry registry(game.path(), "en", cache.path().string());
    std::vector<fs::path> asked;
    registry.load_dump =
        [&](const fs::path& folder, std::uint32_t build, std::string_view, std::shared_ptr<const std::string>,
            std::optional<krev_core::GameVersion>) -> std::expected<BuildData, krev_core::ErrorReport> {
      asked.push_back(folder);
      return BuildData(build, dovuzeruro::data::VirtualPath(nullptr));
    };
    const auto found = registry.resolve(c.wanted);
    if (!c.loaded_from) {
      EXPECT_FALSE(found);
      EXPECT_TRUE(asked.empty());
      EXPECT_TRUE(registry.is_unavailable(c.wanted.build));
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ((*found)->data.build, c.wanted.build) << "stored under the requested build";
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0], cache.path() / *c.loaded_from);
    EXPECT_EQ(registry.cached_build(c.wanted.build), found);
  }
}

// The icon tables come from the loaded build with the greatest number, else from the cache's newest dump.
TEST(GameDataRegistry, IconTablesOfTheNewestBuild) {
  krev_core::TempDir root("qh-registry-icons");
  const auto cache = root.path() / "cache";
  const auto icon = std::make_shared<IconFile>(IconFile{"gui/ribbons/RIBBON_X.png", {1, 2, 3}});
  // Makes a build with a single ribbon whose name tells which build a returned table came from.
  // The table is filled before the handle is given to a registry, so nothing else can be reading
  // it.
  const auto with_ribbon = [&](std::uint32_t build, std::string stem) {
    auto data = handle(build);
    data->data.ribbon_icons.emplace(std::move(stem), icon);
    return data;
  };

  GameDataRegistry registry(root.path() / "game", "en", cache.string());
  EXPECT_TRUE(registry.ribbon_icons().empty());  // nothing loaded, no cache
  registry.insert_build(40, with_ribbon(40, "forty"));
  // The current build has the lower number on purpose: 40 must win over 30 although 30 is current.
  registry.set_current(30, with_ribbon(30, "thirty"));
  EXPECT_EQ(registry.ribbon_icons().count("forty"), 1U);
  // Tables of different builds are not merged, so "thirty" must not appear beside "forty".
  EXPECT_EQ(registry.ribbon_icons().size(), 1U);

  // The newest build's table is empty: the newest dump's is read, not the older build's.
  registry.insert_build(50, handle(50));
  EXPECT_TRUE(registry.ribbon_icons().empty());  // still no cache
  fs::copy(qh_test_paths::sample_dir() / "repos" / "data", cache, fs::copy_options::recursive);
  const auto ribbons = registry.ribbon_icons();
  EXPECT_TRUE(ribbons.contains("RIBBON_MAIN_CALIBER"));
  EXPECT_FALSE(ribbons.contains("thirty"));
  // The sub-ribbon table falls back to the newest dump in the same way.
  EXPECT_TRUE(registry.subribbon_icons().contains("RIBBON_BULGE"));

  const auto newest = game_data::open_newest_dump(cache.string());
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->version, (krev_core::GameVersion{14, 4, 0, 8124456}));

  // A newest entry without readable metadata gives nothing; the older one is not tried.
  fs::remove(cache / "14.4.0_8124456" / "metadata.toml");
  EXPECT_FALSE(game_data::open_newest_dump(cache.string()));
  // The table read from the dump a moment ago is not kept: each call looks at the cache again, so
  // the lost metadata shows at once.
  EXPECT_TRUE(registry.ribbon_icons().empty());

  // Version texts: numbers only, a missing patch is 0, none without any number.
  std::ofstream(cache / "builds.toml") << "[[builds]]\nversion = \" 14 . x . +5\"\nbuild = 8123456\ndir = "
                                          "\"14.3.0_8123456\"\ndumped_at = \"x\"\n";
  // The part "x" is skipped rather than counted as 0, so 14 and 5 become major and minor, and the
  // patch is 0. The build number comes from the entry's own field.
  EXPECT_EQ(game_data::open_newest_dump(cache.string())->version, (krev_core::GameVersion{14, 5, 0, 8123456}));
  std::ofstream(cache / "builds.toml") << "[[builds]]\nversion = \"beta\"\nbuild = 8123456\ndir = "
                                          "\"14.3.0_8123456\"\ndumped_at = \"x\"\n";
  // The dump still opens; only its version is left unset.
  EXPECT_EQ(game_data::open_newest_dump(cache.string())->version, std::nullopt);
}

TEST(GameDataLoad, LoadsTheSampleInstallation) {
  const auto outcome = load_krev_files({qh_test_paths::sample_dir(), "en", false, "", nullptr});
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  const auto& loaded = std::get<state::task::BackgroundTaskResult::DataLoaded>(outcome->value);
  EXPECT_EQ(loaded.new_dir, qh_test_paths::sample_dir());
  EXPECT_EQ(loaded.available_builds, std::vector<std::uint32_t>{kSampleBuild});
  const auto current = loaded.krev_data->cached_build(kSampleBuild).value();
  // Build data can be changed in place by a rebuild, so the build's lock is held, shared, for all
  // the reads below.
  std::shared_lock lock(current->lock);
  ASSERT_TRUE(current->data.game_metadata);
  EXPECT_FALSE(current->data.game_metadata->params().empty());
  EXPECT_FALSE(current->data.game_metadata->entity_specs().empty());
  ASSERT_TRUE(current->data.constants);
  EXPECT_TRUE(current->data.constants_mismatch);  // the built-in document is made for another build
  EXPECT_EQ(current->data.vfs.join("content/GameParams.data")->exists(), true);
}

TEST(GameDataLoad, ABuildOfAKnownVersionGetsThatVersionsConsumableNumbering) {
  // The merged document numbers rls 70; the version's own table replaces the whole map.
  const auto document = std::make_shared<const std::string>(R"({"CONSUMABLE_IDS":{"rls":70}})");
  // The fourth part of the version repeats the build number; 12.9.3 is what selects the table.
  const auto versioned = from_live_install(qh_test_paths::sample_dir(), kSampleBuild, "en", document,
                                           krev_core::GameVersion{12, 9, 3, kSampleBuild});
  ASSERT_TRUE(versioned) << versioned.error().to_string();
  const auto& ids = versioned->constants->consumable_ids;
  EXPECT_EQ(ids.at(4), "torpedoBoosters");
  EXPECT_EQ(ids.at(7), "smokeGenerator");
  EXPECT_FALSE(ids.contains(70));
  // The exact size, together with the missing 70, shows that the map was replaced and not merged
  // with the document's entry.
  EXPECT_EQ(ids.size(), 45U);

  // Without a version the build keeps what its constants file and the document say.
  const auto unversioned = from_live_install(qh_test_paths::sample_dir(), kSampleBuild, "en", document, std::nullopt);
  ASSERT_TRUE(unversioned) << unversioned.error().to_string();
  // The same slot 4 reads torpedoBoosters for 12.9.3 above, so this shows that no version table
  // was applied.
  EXPECT_EQ(unversioned->constants->consumable_ids.at(4), "artilleryBoosters");
  // The document's entry is added to the numbering from the constants file and does not replace
  // it.
  EXPECT_EQ(unversioned->constants->consumable_ids.at(70), "rls");
}

TEST(GameDataLoad, TheBuiltInConstantsDescribeOneBuild) {
  // The ordered type keeps members in the order of the text. The plain json type would sort them
  // by name, and the comparison with the list below would no longer check the document's order.
  const auto json = nlohmann::ordered_json::parse(default_battle_constants());
  std::vector<std::string> members;
  for (const auto& [name, value] : json.items()) members.push_back(name);
  const std::vector<std::string> expected{"INIT_ECONOMICS_INDICES",
                                          "CLIENT_BUILDING_INTERACTION_DETAILS",
                                          "CLIENT_PUBLIC_RESULTS_INDICES",
                                          "COMMON_ECONOMICS",
                                          "FINISH_REASONS",
                                          "SHARED_DATA_CONSTANTS",
                                          "PLAYER_PRIVATE_RESULTS",
                                          "DEATH_REASONS",
                                          "BOT_NUM_MEMBER_MAP",
                                          "CLIENT_VEH_INTERACTION_DETAILS",
                                          "UNIT_TYPES",
                                          "CONSUMABLE_IDS",
                                          "COMMON_RESULTS",
                                          "PLAYER_NUM_MEMBER_MAP",
                                          "BATTLE_STAGES",
                                          "INIT_ECONOMICS",
                                          "BATTLE_TYPES",
                                          "COMMON_ECONOMICS_INDICES",
                                          "SHIP_TYPES",
                                          "SUBTOTAL_ECONOMICS_INDICES",
                                          "PLAYER_FULL_RESULTS",
                                          "VERSION",
                                          "OBSERVER_NUM_MEMBER_MAP",
                                          "RIBBONS",
                                          "SKILLS_BY_SHIP_TYPE",
                                          "DAMAGE_STATS",
                                          "CLIENT_PUBLIC_RESULTS",
                                          "GAME_MODES",
                                          "PLAYER_PRIVATE_RESULTS_INDICES",
                                          "SUBTOTAL_ECONOMICS"};
  EXPECT_EQ(members, expected);
  EXPECT_EQ(json["VERSION"]["VERSION"], "15.2");
  EXPECT_EQ(constants_document_build(default_battle_constants()), 12116141U);
  EXPECT_EQ(json["CLIENT_PUBLIC_RESULTS"].size(), 503U);
  EXPECT_EQ(json["DAMAGE_STATS"], nlohmann::ordered_json::object());
  // Each index table names every field of its list at that field's position, and nothing else.
  for (const std::string stem : {"CLIENT_PUBLIC_RESULTS", "PLAYER_PRIVATE_RESULTS", "COMMON_ECONOMICS",
                                 "INIT_ECONOMICS", "SUBTOTAL_ECONOMICS"}) {
    const auto& list = json[stem];
    const auto& indices = json[stem + "_INDICES"];
    ASSERT_TRUE(list.is_array() && indices.is_object()) << stem;
    // Equal sizes plus a match for each field leave no room for extra index entries.
    EXPECT_EQ(indices.size(), list.size()) << stem;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto at = indices.find(list[i].get<std::string>());
      ASSERT_NE(at, indices.end()) << stem << " " << list[i];
      // The first field must map to 0, the second to 1, and so on. This also catches a field
      // listed twice, since a single index entry cannot equal both positions.
      EXPECT_EQ(*at, i) << stem << " " << list[i];
    }
  }
}

TEST(GameDataLoad, RejectsFoldersThatAreNoInstallation) {
  krev_core::TempDir dir;
  fs::create_directories(dir.path() / "nobin");
  // bin exists here, but its only folder is not a number and so does not count as a build. That
  // separates this case from the one without bin.
  fs::create_directories(dir.path() / "nobuilds" / "bin" / "notanumber");
  // The invalid-folder error comes first as the cause, under the context of what is wrong.
  const std::string cause =
      "Invalid Brinmoor directory specified. Make sure it's set to the game's root directory (containing "
      "Brinmoor.exe).";
  // The three folders fail one step further each: the folder itself, its bin folder, then a build
  // inside bin. Context and cause are joined by ": ", which gives ".: " where the context already
  // ends in a full stop.
  const std::pair<fs::path, std::string> cases[] = {
      {dir.path() / "missing", "Brinmoor directory does not exist: " + cause},
      {dir.path() / "nobin",
       "Invalid Brinmoor directory. Make sure it's set to the game's root directory (containing Brinmoor.exe).: " +
           cause},
      {dir.path() / "nobuilds", "no game builds found in bin/ directory: " + cause},
  };
  for (const auto& [folder, text] : cases) {
    const auto outcome = load_krev_files({folder, "en", false, "", nullptr});
    ASSERT_FALSE(outcome) << folder;
    EXPECT_EQ(outcome.error().to_string(), text);
  }
}

}  // namespace
}  // namespace quillhaven::data::game_data
