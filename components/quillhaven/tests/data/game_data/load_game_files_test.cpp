// The game-files load of a game folder: the folder checks, the build and replay folder chosen from the
// installed builds and preferences.xml, the replay headers, the stale caches and the automatic dump.

#include "quillhaven/data/game_data/load_game_files.hpp"

#include "krev_core/file_bytes.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/command_scheme.hpp"
#include "quillhaven/util/error/quillhaven_error.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

namespace quillhaven::data::game_data {
namespace {

namespace fs = std::filesystem;
// The log target these tests capture. The folder choice, the replay headers and the automatic dump
// all report under it.
constexpr std::string_view kTarget = "quillhaven::task::replays";

// Creates missing parent folders and replaces an existing file. The stream is a temporary, so it
// is closed, and the text flushed, before the function returns. Binary mode keeps line ends and
// odd bytes as given.
void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A replay file as the container format lays it out: "KRVR", version 1, the metadata length, the metadata.
void write_replay(const fs::path& path, std::string_view meta) {
  std::string bytes = "KRVR";
  // Appends a 32-bit number with its lowest byte first: 1 becomes 01 00 00 00.
  const auto put = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(1);
  // The length counts bytes, not characters, so metadata that is not valid UTF-8 still makes a
  // well-formed container.
  put(static_cast<std::uint32_t>(meta.size()));
  bytes += meta;
  put(0);
  write(path, bytes);
}

// The last number of the version, 95, is what the parsed header reports as its build. Player and
// map are inserted without escaping, so they must not contain quotes or backslashes.
std::string meta_json(std::string_view player, std::string_view map) {
  return std::string(R"({"clientVersionFromExe":"12,7,0,95","dateTime":"05.03.2024 21:07:09","mapName":")") +
         std::string(map) + R"(","playerName":")" + std::string(player) +
         R"(","vehicles":[{"name":"a","shipId":7,"id":1,"relation":0}]})";
}

// A throwaway game folder. temp has to stay declared before dir, because members are initialised
// in that order and dir is built from temp's path.
struct Install {
  krev_core::TempDir temp{"qh-install"};
  fs::path dir = temp.path() / "game";

  // The bin folder is created even when builds is empty. The two flags leave out the executable or
  // the replays folder.
  Install(std::initializer_list<std::uint32_t> builds, bool exe = true, bool replays = true) {
    fs::create_directories(dir / "bin");
    for (const auto b : builds) fs::create_directories(dir / "bin" / std::to_string(b));
    if (exe) write(dir / "Brinmoor.exe", "");
    if (replays) fs::create_directories(dir / "replays");
  }
  // Replaces any earlier preferences. The version goes in unchanged, so tests can pass surrounding
  // blanks, and the element in front of it makes the reader search past other content.
  void preferences(std::string_view version) {
    write(dir / "preferences.xml",
          "<root><x>1</x><last_server_version>" + std::string(version) + "</last_server_version></root>");
  }
};

// What the fake loader was asked for: one pair of build and version per call, failed calls
// included.
struct FakeLoads {
  std::mutex mutex;
  std::vector<std::pair<std::uint32_t, std::optional<krev_core::GameVersion>>> calls;
};

GameFilesRequest request_for(const fs::path& dir, const std::shared_ptr<FakeLoads>& loads) {
  GameFilesRequest request{dir, "en", false, "", std::make_shared<const std::string>("null")};
  // Takes the place of the real archive loader. The lambda shares ownership of the record, so the
  // record lives as long as any copy of the request.
  request.live_loader =
      [loads](const fs::path&, std::uint32_t build, std::string_view, std::shared_ptr<const std::string>,
              std::optional<krev_core::GameVersion> version) -> std::expected<BuildData, krev_core::ErrorReport> {
    std::lock_guard lock(loads->mutex);
    loads->calls.emplace_back(build, version);
    // Build 666 is the one that fails, and the call is recorded before that.
    if (build == 666) return std::unexpected(krev_core::ErrorReport("broken archives"));
    // The version is not put into the build here, so a version seen in the loaded result was set
    // by load_krev_files.
    return BuildData(build, dovuzeruro::data::VirtualPath(nullptr));
  };
  return request;
}

// The build's fields are copied out of it, so tests can compare them without holding its lock.
struct Loaded {
  std::uint32_t build = 0;
  std::optional<fs::path> replays_dir;
  std::optional<krev_core::GameVersion> version;
  state::task::BackgroundTaskResult::DataLoaded result;
};

// Takes a successful outcome apart and expects exactly one loaded build in it.
Loaded loaded_of(state::task::BackgroundTaskOutcome outcome) {
  EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().to_string());
  Loaded out;
  out.result = std::move(std::get<state::task::BackgroundTaskResult::DataLoaded>(outcome->value));
  const auto builds = out.result.krev_data->loaded_builds();
  EXPECT_EQ(builds.size(), 1U);
  // A shared lock is enough for reading. It is held until the function returns, which covers the
  // three copies below.
  std::shared_lock lock(builds.at(0)->lock);
  out.build = builds[0]->data.build;
  out.replays_dir = builds[0]->data.replays_dir;
  out.version = builds[0]->data.version;
  return out;
}

TEST(LoadKrevFiles, FolderChecks) {
  krev_core::TempDir temp("qh-folders");
  const auto root = temp.path();
  fs::create_directories(root / "empty");
  // An executable without a bin folder. This gets its own message, different from the one for a
  // folder that has neither.
  write(root / "noBin" / "Brinmoor.exe", "");
  // The bin folder exists, but "abc" is not a build number, so no build is found.
  fs::create_directories(root / "wordsOnly" / "bin" / "abc");
  const std::string cause =
      "Invalid Brinmoor directory specified. Make sure it's set to the game's root directory (containing "
      "Brinmoor.exe).";
  // Each text is the context of the failed check followed by the shared cause, joined with a
  // colon.
  const std::pair<fs::path, std::string> cases[] = {
      {root / "missing", "Brinmoor directory does not exist: " + cause},
      {root / "empty",
       "Invalid Brinmoor directory. Make sure it's set to the game's root directory (containing Brinmoor.exe).: " +
           cause},
      {root / "noBin", "Brinmoor directory is missing the bin/ folder: " + cause},
      {root / "wordsOnly", "no game builds found in bin/ directory: " + cause},
  };
  auto loads = std::make_shared<FakeLoads>();
  for (const auto& [folder, text] : cases) {
    const auto outcome = load_krev_files(request_for(folder, loads));
    ASSERT_FALSE(outcome) << folder;
    EXPECT_EQ(outcome.error().to_string(), text);
    // The typed error stays reachable under the added context, so callers can test for it without
    // comparing texts.
    EXPECT_NE(outcome.error().find<util::error::QuillhavenError>(), nullptr);
  }
  // All four folders are refused before the loader is called even once.
  EXPECT_TRUE(loads->calls.empty());

  // bin alone is enough; the executable and the replays folder may be missing.
  Install bare({7}, false, false);
  const auto loaded = loaded_of(load_krev_files(request_for(bare.dir, loads)));
  EXPECT_EQ(loaded.build, 7U);
  EXPECT_FALSE(loaded.result.replays);
}

TEST(LoadKrevFiles, BuildAndReplayFolderFromPreferences) {
  // The text in preferences.xml and what should follow from it. specific_dir means the replay
  // folder of that version instead of the plain replays folder.
  struct Case {
    std::string_view preferences;  // empty: no file
    std::uint32_t build;
    bool specific_dir;
    std::optional<krev_core::GameVersion> version;
    bool warns;
  };
  // " 12,7,0,95 " is trimmed and selects build 95, although 100 is higher. Text that is not four
  // comma-separated numbers, such as "12.7.0" or "12,7,x,1", is ignored quietly. A build number of
  // 0 is ignored too, but with a warning.
  const Case cases[] = {
      {"", 100, false, std::nullopt, false},
      {" 12,7,0,95 ", 95, true, krev_core::GameVersion{12, 7, 0, 95}, false},
      {"12,7,0,97", 100, true, krev_core::GameVersion{12, 7, 0, 97}, false},  // not installed: highest, version kept
      {"12.7.0", 100, false, std::nullopt, false},
      {"12,7,0,0", 100, false, std::nullopt, true},
      {"12,7,x,1", 100, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Two builds, so that choosing the named one and falling back to the highest give different
    // results.
    Install install({95, 100});
    // Not a number, so it must not appear among the available builds below.
    fs::create_directories(install.dir / "bin" / "notes");
    // The folder carries the version with 0 in the last place, not the build: 12,7,0,95 and
    // 12,7,0,97 both lead to 12.7.0.0.
    fs::create_directories(install.dir / "replays" / "12.7.0.0");
    if (!c.preferences.empty()) install.preferences(c.preferences);
    auto loads = std::make_shared<FakeLoads>();
    qh_test::LogCapture log({std::string(kTarget)});
    const auto loaded = loaded_of(load_krev_files(request_for(install.dir, loads)));
    EXPECT_EQ(loaded.build, c.build) << c.preferences;
    EXPECT_EQ(loaded.version, c.version) << c.preferences;
    ASSERT_EQ(loads->calls.size(), 1U);
    // The loader is given the version from the preferences as well, even when build 100 is loaded
    // in place of 97.
    EXPECT_EQ(loads->calls[0].second, c.version);
    EXPECT_EQ(loaded.replays_dir, c.specific_dir ? install.dir / "replays" / "12.7.0.0" : install.dir / "replays")
        << c.preferences;
    // Both installed builds are reported in ascending order, whichever one was loaded.
    EXPECT_EQ(loaded.result.available_builds, (std::vector<std::uint32_t>{95, 100}));
    const auto events = log.events();
    const auto warnings = std::ranges::count_if(events, [](const auto& e) { return e.level == spdlog::level::warn; });
    // One warning for the missing build number and none for the other cases, malformed text
    // included.
    EXPECT_EQ(warnings, c.warns ? 1 : 0) << c.preferences;
    if (c.warns) {
      EXPECT_TRUE(std::ranges::any_of(events, [](const auto& e) {
        return e.message ==
               "preferences version \"12,7,0,0\" lacks a build number; using highest installed build and default "
               "replays dir";
      }));
    }
  }
}

TEST(LoadKrevFiles, AFailedBuildLoadNamesTheBuild) {
  Install install({666});
  auto loads = std::make_shared<FakeLoads>();
  const auto outcome = load_krev_files(request_for(install.dir, loads));
  ASSERT_FALSE(outcome);
  // The loader's own error is kept, with the build number put in front of it.
  EXPECT_EQ(outcome.error().to_string(), "failed to load game data for build 666: broken archives");
}

TEST(LoadKrevFiles, ReadsEveryReadableReplayHeader) {
  Install install({100});
  const auto replays = install.dir / "replays";
  write_replay(replays / "good.krevreplay", meta_json("Alpha", "Islands"));
  write_replay(replays / "other.krevreplay", meta_json("Beta", "Rocks"));
  // Three kinds of damage: a sound container whose metadata is not JSON, one whose metadata is not
  // UTF-8, and a file that ends inside the four-byte mark.
  write_replay(replays / "notjson.krevreplay", "{not json");
  write_replay(replays / "notutf8.krevreplay", "\xff\xfe");
  write(replays / "short.krevreplay", "KRV");
  // A good replay comes after the bad ones, so one failure must not end the loop. The last file
  // was never created, as if it had vanished after the listing.
  const std::vector<fs::path> listed{replays / "good.krevreplay",    replays / "notjson.krevreplay",
                                     replays / "notutf8.krevreplay", replays / "short.krevreplay",
                                     replays / "other.krevreplay",   replays / "gone.krevreplay"};
  auto loads = std::make_shared<FakeLoads>();
  auto request = request_for(install.dir, loads);
  std::vector<fs::path> asked;
  // The lambda holds references to asked and listed, so both have to outlive the request.
  request.services.list_replay_files = [&](const fs::path& folder) -> std::optional<std::vector<fs::path>> {
    asked.push_back(folder);
    return listed;
  };
  qh_test::LogCapture log({std::string(kTarget)});
  const auto loaded = loaded_of(load_krev_files(request));
  // Without preferences the plain replays folder is the one listed, and it is listed once.
  EXPECT_EQ(asked, std::vector<fs::path>{replays});
  ASSERT_TRUE(loaded.result.replays);
  const auto& headers = loaded.result.replays->replays;
  ASSERT_EQ(headers.size(), 2U);
  EXPECT_EQ(headers.at(replays / "good.krevreplay")->map_name, "Islands");
  // This build comes from the replay's own metadata. The installed build is 100.
  EXPECT_EQ(headers.at(replays / "other.krevreplay")->build, 95U);

  std::vector<std::string> errors;
  for (const auto& e : log.events())
    if (e.level == spdlog::level::err) errors.push_back(e.message);
  // The errors follow the order of the list. A file counts as unreadable when its container fails
  // and as unparsable when only the metadata inside it does.
  ASSERT_EQ(errors.size(), 4U);
  EXPECT_TRUE(errors[0].starts_with("Failed to parse replay " + (replays / "notjson.krevreplay").string() + ": "));
  EXPECT_TRUE(errors[1].starts_with("Failed to parse replay " + (replays / "notutf8.krevreplay").string() + ": "));
  EXPECT_TRUE(errors[2].starts_with("Failed to read replay header " + (replays / "short.krevreplay").string() + ": "));
  EXPECT_TRUE(errors[3].starts_with("Failed to read replay header " + (replays / "gone.krevreplay").string()));

  // Every header failing still gives a list, an empty one; no listing gives none.
  request.services.list_replay_files = [&](const fs::path&) {
    return std::optional(std::vector<fs::path>{replays / "short.krevreplay"});
  };
  const auto all_bad = loaded_of(load_krev_files(request));
  ASSERT_TRUE(all_bad.result.replays);
  EXPECT_TRUE(all_bad.result.replays->replays.empty());
  // A listing that gives nothing leaves replays unset, which callers can tell apart from a list
  // without usable entries.
  request.services.list_replay_files = [](const fs::path&) { return std::optional<std::vector<fs::path>>(); };
  EXPECT_FALSE(loaded_of(load_krev_files(request)).result.replays);
}

TEST(LoadKrevFiles, RemovesCachesOfBuildsThatAreGone) {
  Install install({95, 100});
  krev_core::TempDir caches("qh-caches");
  // Builds 95 and 100 are installed and 7 is not. The last name does not follow the cache pattern,
  // so it must be left alone.
  for (const auto* name : {"game_params_95.bin", "game_params_100.bin", "game_params_7.bin", "other.bin"})
    write(caches.path() / name, "x");
  auto loads = std::make_shared<FakeLoads>();
  auto request = request_for(install.dir, loads);
  request.game_params_cache_dir = caches.path();
  (void)loaded_of(load_krev_files(request));
  // Being installed is enough to keep a cache: build 95 stays although the load picks 100.
  EXPECT_TRUE(fs::exists(caches.path() / "game_params_95.bin"));
  EXPECT_TRUE(fs::exists(caches.path() / "game_params_100.bin"));
  EXPECT_FALSE(fs::exists(caches.path() / "game_params_7.bin"));
  EXPECT_TRUE(fs::exists(caches.path() / "other.bin"));
}

// Filled from the dump's own thread, so jobs may be touched only while mutex is held.
struct DumpProbe {
  std::mutex mutex;
  std::vector<AutoDumpJob> jobs;
};

// Checks every 10 ms, up to 500 times, so it gives up after about five seconds. It returns as soon
// as the condition holds, which keeps the normal run fast.
bool wait_for(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(LoadKrevFiles, AutoDumpOfThePreferencesBuild) {
  // The request names no gate of its own, so the dump waits at this shared one. Left closed, it
  // would hold the dump back and the wait below would run out.
  krev_data_mgr::maintenance_finished().open();
  Install install({100});
  install.preferences("12,7,0,95");  // build 95 is not installed: it is still the one dumped
  krev_core::TempDir store("qh-store");
  auto loads = std::make_shared<FakeLoads>();
  // Shared with the dump's lambda, because the thread running it is not joined here and might
  // still hold the probe when the test ends.
  auto probe = std::make_shared<DumpProbe>();
  auto request = request_for(install.dir, loads);
  request.auto_dump_game_data = true;
  request.game_data_cache_dir = store.path().string();
  request.services.dump_build =
      [probe, root = store.path()](const AutoDumpJob& job) -> std::expected<void, krev_core::ErrorReport> {
    // Creates the folder that constants.json goes into, here 12.7.0_95. The constants are written
    // after the dump and do not create it themselves.
    fs::create_directories(root / (job.version_text + "_" + std::to_string(job.build)));
    std::lock_guard lock(probe->mutex);
    probe->jobs.push_back(job);
    return {};
  };
  // Only build 95 has constants. If the installed build 100 were asked for, there would be no file
  // and the wait would fail.
  request.services.load_versioned_constants = [](std::uint32_t build) -> std::optional<std::string> {
    return build == 95 ? std::optional<std::string>(R"({"b":{"z":1,"a":2},"a":1})") : std::nullopt;
  };
  const auto constants = store.path() / "12.7.0_95" / "constants.json";
  (void)loaded_of(load_krev_files(request));
  // The load returns without waiting for the dump. The constants come last, so once their file
  // exists the job has been recorded as well.
  ASSERT_TRUE(wait_for([&] { return fs::exists(constants); }));
  {
    // The block releases the mutex before the second load, whose dump would need it if one were
    // started by mistake.
    std::lock_guard lock(probe->mutex);
    ASSERT_EQ(probe->jobs.size(), 1U);
    EXPECT_EQ(probe->jobs[0].version_text, "12.7.0");
    EXPECT_EQ(probe->jobs[0].build, 95U);
    EXPECT_EQ(probe->jobs[0].game_dir, install.dir);
    EXPECT_EQ(probe->jobs[0].store_dir, store.path());
  }
  const auto text = krev_core::read_file_bytes(constants);
  ASSERT_TRUE(text);
  // Written as the document has its members, not sorted.
  EXPECT_EQ(std::string(text->begin(), text->end()), "{\n  \"b\": {\n    \"z\": 1,\n    \"a\": 2\n  },\n  \"a\": 1\n}");

  // Already dumped (its metadata is there): the load decides so before it returns, and no thread starts.
  write(store.path() / "12.7.0_95" / "metadata.toml", "version = \"12.7.0\"\nbuild = 95\n");
  // Created after the first load, so only what the second load logs is searched.
  qh_test::LogCapture log({std::string(kTarget)});
  (void)loaded_of(load_krev_files(request));
  const auto messages = log.messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "build 95 is already dumped"), messages.end());
  std::lock_guard lock(probe->mutex);
  // Still the one job from the first load.
  EXPECT_EQ(probe->jobs.size(), 1U);
}

// Without a version the dump cannot be named: none starts, and the log says why.
TEST(LoadKrevFiles, NoAutoDumpWithoutTheGamesVersion) {
  // With the gate open, a dump started by mistake would not be hidden behind it.
  krev_data_mgr::maintenance_finished().open();
  // No preferences are written. The build number is known from the bin folder, but the version
  // text that names a dump is not.
  Install install({100});
  krev_core::TempDir store("qh-store");
  auto request = request_for(install.dir, std::make_shared<FakeLoads>());
  request.auto_dump_game_data = true;
  request.game_data_cache_dir = store.path().string();
  int dumps = 0;
  request.services.dump_build = [&dumps](const AutoDumpJob&) -> std::expected<void, krev_core::ErrorReport> {
    ++dumps;
    return {};
  };
  qh_test::LogCapture log({std::string(kTarget)});
  (void)loaded_of(load_krev_files(request));
  EXPECT_EQ(dumps, 0);
  const auto messages = log.messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       "build 100 is not dumped: preferences.xml names no version of the installed game"),
            1)
      << testing::PrintToString(messages);
}

TEST(LoadKrevFiles, AutoDumpWaitsForTheCacheMaintenance) {
  krev_core::TempDir store("qh-store");
  // A gate of its own, closed to begin with, because other tests open the shared one.
  krev_data_mgr::MaintenanceGate gate;
  GameFilesServices services;
  services.maintenance = &gate;
  // Atomic because the dump thread writes these while the test thread reads.
  std::atomic<bool> dumped_while_closed = false;
  std::atomic<int> dumps = 0;
  services.dump_build = [&](const AutoDumpJob&) -> std::expected<void, krev_core::ErrorReport> {
    if (!gate.is_open()) dumped_while_closed = true;
    ++dumps;
    return {};
  };
  // Runs the dump's thread function in a thread the test can join. The gate, the services and both
  // counters are used by reference, so the join has to come before they go out of scope.
  std::thread dump([&] { auto_dump_game_data_thread({"/game", "12.7.0", store.path(), 95}, services); });
  // The dump is held at the gate, not merely late.
  const bool held = gate.wait_for_waiters(1, std::chrono::steady_clock::now() + std::chrono::seconds(10));
  EXPECT_EQ(dumps, 0);
  // The gate must open before the join, or the join would wait for a thread that cannot finish.
  gate.open();
  dump.join();
  EXPECT_TRUE(held);
  EXPECT_FALSE(dumped_while_closed);
  EXPECT_EQ(dumps, 1);
}

TEST(LoadKrevFiles, AutoDumpFailuresOnlyLog) {
  krev_data_mgr::maintenance_finished().open();
  krev_core::TempDir store("qh-store");
  AutoDumpJob job{"/game", "12.7.0", store.path(), 95};
  GameFilesServices services;
  services.dump_build = [](const AutoDumpJob&) -> std::expected<void, krev_core::ErrorReport> {
    return std::unexpected(krev_core::ErrorReport("disk full"));
  };
  qh_test::LogCapture log({std::string(kTarget)});
  // Called directly on the test's thread, so the log is complete when it returns.
  auto_dump_game_data_thread(job, services);
  // The message names the dump by version and build, as its folder is named. It is the only one,
  // so nothing further is attempted after a failed dump.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Auto-dump failed for 12.7.0_95: disk full"});

  // The dump's folder is missing, so constants.json cannot be written: a warning, no file, no stray sibling.
  log.clear();
  // Reports success but creates no folder, so the step that writes the constants is the one that
  // fails.
  services.dump_build = [](const AutoDumpJob&) -> std::expected<void, krev_core::ErrorReport> { return {}; };
  services.load_versioned_constants = [](std::uint32_t) { return std::optional<std::string>("{}"); };
  auto_dump_game_data_thread(job, services);
  const auto messages = log.messages();
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_TRUE(messages[0].starts_with("failed to write " + (store.path() / "12.7.0_95" / "constants.json").string()));
  EXPECT_TRUE(fs::is_empty(store.path()));
}

TEST(LoadKrevFiles, SampleBuildCarriesItsIconsAndKeyScheme) {
  // No loader is set, so the real loading runs against the sample game folder.
  const auto outcome = load_krev_files({qh_test_paths::sample_dir(), "en", false, "", nullptr});
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  const auto& loaded = std::get<state::task::BackgroundTaskResult::DataLoaded>(outcome->value);
  const auto builds = loaded.krev_data->loaded_builds();
  ASSERT_EQ(builds.size(), 1U);
  {
    // The block ends before load_command_scheme is called, because that function takes the builds'
    // locks itself.
    std::shared_lock lock(builds[0]->lock);
    const auto& data = builds[0]->data;
    // One icon for each of six classes, the submarine among them.
    EXPECT_EQ(data.ship_icons.size(), 6U);
    ASSERT_TRUE(data.ship_icons.contains(dovuzeruro::game_params::Species::Submarine));
    EXPECT_EQ(data.ship_icons.at(dovuzeruro::game_params::Species::Submarine)->path,
              "gui/fla/minimap/ship_icons/minimap_submarine.svg");
    EXPECT_TRUE(data.ribbon_icons.contains("RIBBON_MAIN_CALIBER"));
    EXPECT_FALSE(data.subribbon_icons.empty());
    EXPECT_EQ(data.replays_dir, qh_test_paths::sample_dir() / "replays");
  }
  const auto scheme = load_command_scheme(builds);
  ASSERT_TRUE(scheme);
  ASSERT_FALSE(scheme->empty());
  // Groups have a fixed place in the result, and this one comes first for the sample's scheme.
  EXPECT_EQ(scheme->front().title, "Replay Controls");
  EXPECT_EQ(scheme->front().bindings.size(), 4U);
}

TEST(PreferencesVersion, TextOfTheFirstElement) {
  Install install({1});
  // Without a preferences file there is simply no version.
  EXPECT_FALSE(preferences_version_text(install.dir));
  // Line breaks, blanks and tabs around the text are cut off.
  install.preferences("\n  13,1,2,3\t");
  EXPECT_EQ(preferences_version_text(install.dir), "13,1,2,3");
  // The element is never closed, so its text may be incomplete and is not used.
  write(install.dir / "preferences.xml", "<last_server_version>1,2,3,4");
  EXPECT_FALSE(preferences_version_text(install.dir));
  // The closing tag is looked for only after the opening one, so the stray one in front does no
  // harm.
  write(install.dir / "preferences.xml", "</last_server_version><last_server_version>1,2</last_server_version>");
  EXPECT_EQ(preferences_version_text(install.dir), "1,2");
  // The byte 0xff cannot occur in UTF-8. The whole text is refused instead of returning the
  // readable part, "1,2".
  write(install.dir / "preferences.xml", "<last_server_version>1,2\xff</last_server_version>");
  EXPECT_FALSE(preferences_version_text(install.dir));
}

}  // namespace
}  // namespace quillhaven::data::game_data
