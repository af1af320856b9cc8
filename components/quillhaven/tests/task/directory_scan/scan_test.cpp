/*
 * Checks how a directory becomes a scan result: listing the replay files, reading their headers on
 * worker threads, grouping them by build and deciding which builds have data. The scan tests pass
 * a job list to run_directory_scan, some with a replacement header reader, and compare the groups,
 * the unversioned files and the progress events. The listing test works on real files in a
 * temporary directory. The availability tests build a small game folder and cache, and ask the
 * registry-backed check which builds can be served from an index, a dump folder, an installed
 * build or a loaded one.
 */
#include "quillhaven/task/directory_scan/scan.hpp"
#include "quillhaven/task/directory_scan/listing.hpp"

#include "../../support/fake_gui.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

using namespace quillhaven;
using namespace quillhaven::task::directory_scan;
namespace fs = std::filesystem;
using Kind = state::task::ScanItem::Kind;

// Fills the directory by running a Python script through the shell. The single quotes keep paths
// with spaces in one piece, and an empty count adds no further argument.
void make_replays(const fs::path& dir, const std::string& count = "") {
  const fs::path script =
      qh_test_paths::source_dir() / "components/quillhaven/tests/task/directory_scan/make_replays.py";
  const std::string command = "python3 '" + script.string() + "' '" + dir.string() + "' " + count;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Directory iteration has no defined order, so the paths are sorted to give the exact comparisons
// a fixed job order.
std::vector<fs::path> sorted_files(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The two ends of a progress channel with a fake GUI. Member order matters: the sender is built
// from the receiver's queue and the GUI, so both must be declared before it.
struct Progress {
  std::shared_ptr<qh_test::FakeGui> gui = qh_test::make_fake_gui();
  util::ui_channel::UiReceiver<state::task::ListingEvent> receiver{
      std::make_shared<util::ui_channel::UiQueue<state::task::ListingEvent>>()};
  ListingProgress sender{receiver.queue(), gui, task::directory_scan::SCAN_PROGRESS_PERIOD};
};

TEST(DirectoryScan, GroupsReplaysByBuildFromTheirHeadsAlone) {
  krev_core::TempDir dir;
  make_replays(dir.path());
  const auto jobs = sorted_files(dir.path());
  Progress progress;
  // Only build 100 counts as available, so the other build found must be reported as missing.
  const BuildAvailable only_100 = [](const krev_core::GameVersion& v) { return v.build == 100; };
  // Four workers finish in varying order, yet the lists below are compared exactly: the result
  // must not depend on which worker was faster.
  const auto result = run_directory_scan(dir.path(), jobs, only_100, progress.sender, state::task::WorkspaceId{2}, 4);

  const fs::path d = dir.path();
  EXPECT_EQ(result->directory, d);
  EXPECT_EQ(result->total, jobs.size());
  ASSERT_EQ(result->by_build.size(), 2U);
  // The corrupt replay belongs to build 100 as well: its head is readable, and the scan looks at
  // nothing more.
  EXPECT_EQ(result->by_build.at(100).paths,
            (std::vector<fs::path>{d / "corrupt.krevreplay", d / "good_a.krevreplay", d / "good_b.krevreplay"}));
  EXPECT_EQ(result->by_build.at(100).version, (krev_core::GameVersion{0, 11, 4, 100}));
  EXPECT_EQ(result->by_build.at(95).paths, std::vector<fs::path>{d / "older.krevreplay"});
  EXPECT_EQ(result->missing_builds, std::vector<std::uint32_t>{95});
  // A file without a readable version is NoVersion. One whose version was read but has build
  // number zero is NoBuild, and neither appears in a build group.
  EXPECT_EQ(result->unversioned, (std::vector<state::task::ScanItem>{{d / "bad_version.krevreplay", Kind::NoVersion},
                                                                     {d / "empty.krevreplay", Kind::NoVersion},
                                                                     {d / "foreign.krevreplay", Kind::NoVersion},
                                                                     {d / "not_json.krevreplay", Kind::NoVersion},
                                                                     {d / "not_utf8.krevreplay", Kind::NoVersion},
                                                                     {d / "truncated.krevreplay", Kind::NoVersion},
                                                                     {d / "zero_build.krevreplay", Kind::NoBuild}}));
  // One status per finished job, the last one complete.
  const auto events = progress.receiver.drain(progress.gui);
  ASSERT_EQ(events.size(), jobs.size());
  const auto& last = std::get<state::task::ListingEvent::Status>(std::get<0>(events.back()).value);
  EXPECT_EQ(last.state, (state::task::ListingState{state::task::ListingState::Progress{jobs.size(), jobs.size()}}));
}

TEST(DirectoryScan, PanicsAreListedAndMissingBuildsComeOutAscending) {
  // These paths need not exist, since the reader below replaces the access to the files.
  const std::vector<fs::path> jobs{"/r/a", "/r/b", "/r/c", "/r/d"};
  qh_test::LogCapture log({"quillhaven::task::scan"});
  Progress progress;
  // Atomic because the reader runs on several worker threads.
  std::atomic<int> calls{0};
  const auto read = [&](const fs::path& path) -> HeaderOutcome {
    ++calls;
    if (path == "/r/b") throw std::runtime_error("bad head");
    // File a gives build 100 while c and d give 95. In job order 100 would come first, so the
    // expected 95, 100 shows that the missing builds are sorted.
    const std::uint32_t build = path == "/r/a" ? 100 : 95;
    return HeaderOutcome{HeaderOutcome::Read{krev_core::GameVersion{1, 0, 0, build}}};
  };
  // Without an availability check both builds count as missing. There are 16 workers allowed for 4
  // jobs, and still each job is read once.
  const auto result = run_directory_scan("/r", jobs, nullptr, progress.sender, state::task::WorkspaceId{0}, 16, read);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(result->missing_builds, (std::vector<std::uint32_t>{95, 100}));
  EXPECT_EQ(result->by_build.at(95).paths, (std::vector<fs::path>{"/r/c", "/r/d"}));
  // The exception stays with its own file: b is listed as Panicked, and the other three are
  // grouped as usual.
  EXPECT_EQ(result->unversioned, (std::vector<state::task::ScanItem>{{"/r/b", Kind::Panicked}}));
  EXPECT_EQ(log.messages(), std::vector<std::string>{"panic reading the header of /r/b, skipping it: bad head"});
}

TEST(DirectoryScan, NoJobsStartsNoWorkerAndAClosedReceiverStopsTheWorkers) {
  Progress progress;
  std::atomic<int> calls{0};
  const auto read = [&](const fs::path&) {
    ++calls;
    return HeaderOutcome{HeaderOutcome::Read{krev_core::GameVersion{1, 0, 0, 7}}};
  };
  // An empty job list gives an empty result with total 0, and the reader is not called.
  const auto empty = run_directory_scan("/r", {}, nullptr, progress.sender, state::task::WorkspaceId{0}, 8, read);
  EXPECT_EQ(empty->total, 0U);
  EXPECT_TRUE(empty->by_build.empty());
  EXPECT_EQ(calls, 0);

  // The first job's progress cannot be sent: the scan stops. The one worker may take the second job before the
  // stop reaches it (that job then waits for the stop, up to a deadline) or see the stop first; no job after the
  // second is read either way.
  std::vector<fs::path> jobs(200, "/r/x");
  std::atomic<bool> stop{false};
  // Starts as true so that the check also holds when the worker stops before it takes a second
  // job. One worker writes it, and the test reads it after the scan has returned.
  bool second_saw_stop = true;
  const auto read_until_stopped = [&](const fs::path& path) {
    // The counter rises only in the inner reader, so it is 0 on entry for the first job and 1 for
    // the second. Just the second job waits here.
    if (calls.load() == 1) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!stop.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      second_saw_stop = stop.load();
    }
    return read(path);
  };
  // Assigning over the receiver releases the old one, while the sender keeps its handle to the old
  // queue. From then on its sends are refused.
  progress.receiver = util::ui_channel::UiReceiver<state::task::ListingEvent>(nullptr);  // the workspace went away
  const auto cut = run_directory_scan("/r", jobs, nullptr, progress.sender, state::task::WorkspaceId{0}, 1,
                                      read_until_stopped, &stop);
  EXPECT_TRUE(second_saw_stop) << "the closed receiver did not stop the scan";
  // The total is the number of jobs handed in, 200, not the one or two that were read.
  EXPECT_EQ(cut->total, 200U);
  const int read_jobs = calls.load();
  EXPECT_TRUE(read_jobs == 1 || read_jobs == 2) << "the worker went on after the stop: " << read_jobs;
  ASSERT_EQ(cut->by_build.at(7).paths.size(), static_cast<std::size_t>(read_jobs));
  EXPECT_TRUE(progress.gui->take().empty()) << "nothing was sent to the closed receiver";
}

// Only a and z may remain from the top folder. The other entries each break one rule: letter case
// of the extension, a reserved name, no name before the extension, being a folder, or being a
// link.
TEST(ListReplayFiles, KeepsOnlyReplayFilesDirectlyInsideNewestCreatedFirst) {
  krev_core::TempDir dir;
  const fs::path d = dir.path();
  auto write = [](const fs::path& p) { std::ofstream(p) << "x"; };
  write(d / "a.krevreplay");
  write(d / "b.KREVREPLAY");
  write(d / "temp.krevreplay");
  // For std::filesystem a name that is only a dot and letters has no extension, so this file does
  // not count as a replay.
  write(d / ".krevreplay");
  fs::create_directories(d / "sub");
  write(d / "sub" / "c.krevreplay");
  fs::create_directories(d / "folder.krevreplay");
  fs::create_symlink(d / "a.krevreplay", d / "link.krevreplay");
  // Created after a.krevreplay, then given an older modification time: creation time decides.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  write(d / "z.krevreplay");
  // Access and modification time both become one second after the epoch. A sort by modification
  // time would put z last, but z is expected first.
  const struct timespec times[2] = {{1, 0}, {1, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (d / "z.krevreplay").c_str(), times, 0), 0);

  EXPECT_EQ(list_replay_files(d), (std::vector<fs::path>{d / "z.krevreplay", d / "a.krevreplay"}));
  EXPECT_EQ(list_replay_files(d / "sub"), std::vector<fs::path>{d / "sub" / "c.krevreplay"});
  EXPECT_EQ(list_replay_files(d / "folder.krevreplay"), std::nullopt);  // no replays: none, not empty
  // A folder that does not exist gives the same answer as one without replays.
  EXPECT_EQ(list_replay_files(d / "missing"), std::nullopt);
}

}  // namespace

namespace build_availability {

// A game folder and a game-data cache, both empty until a case fills them.
struct Folders {
  // The paths and the registry are derived from this directory, so it has to be the first member.
  // Members are destroyed in reverse, so the registry goes first.
  krev_core::TempDir root{"qh-available"};
  fs::path game = root.path() / "game";
  fs::path cache = root.path() / "cache";
  data::game_data::GameDataRegistry registry{game, "en", cache.string()};

  Folders() {
    fs::create_directories(game);
    fs::create_directories(cache);
  }
  // Writes the cache's index and replaces an earlier one.
  void index(const std::string& text) const { std::ofstream(cache / "builds.toml") << text; }
  // The metadata text is the same for any folder name, and its build is 1. A folder that serves
  // build 9999 is therefore recognised by its name, not by this content.
  void dump_folder(const std::string& name, bool with_metadata) const {
    fs::create_directories(cache / name);
    if (with_metadata) std::ofstream(cache / name / "metadata.toml") << "version = \"14.1.0\"\nbuild = 1\n";
  }
  bool available(std::uint32_t major, std::uint32_t minor, std::uint32_t build) const {
    return is_build_available(registry, krev_core::GameVersion{major, minor, 0, build});
  }
};

// An index with a single dump: build 9998 of version 14.1.0. The tests ask for 9999 to tell a
// match by version from a match by build.
const std::string kIndexOf9998 =
    "[[builds]]\nversion = \"14.1.0\"\nbuild = 9998\ndir = \"14.1.0_9998\"\ndumped_at = \"x\"\n";

TEST(BuildAvailability, DumpsOfTheBuildOrOfItsVersionServeIt) {
  Folders folders;
  EXPECT_FALSE(folders.available(14, 1, 9999));
  folders.index(kIndexOf9998);
  EXPECT_TRUE(folders.available(14, 1, 9998));
  EXPECT_TRUE(folders.available(14, 1, 9999));   // a dump of the same version serves it
  EXPECT_FALSE(folders.available(14, 2, 9999));  // but not one of another version
  // An index that lists builds is trusted: the folder scan is not made.
  folders.dump_folder("14.2.0_9999", true);
  EXPECT_FALSE(folders.available(14, 2, 9999));
}

TEST(BuildAvailability, WithoutAnIndexAFolderWithMetadataServes) {
  // Two ways to have no usable index: the empty text writes no file at all, and the other one
  // writes an index that lists no builds.
  for (const std::string index : {"", "builds = []\n"}) {
    Folders folders;
    if (!index.empty()) folders.index(index);
    // A dump folder without its metadata file does not count, even if the name fits.
    folders.dump_folder("14.1.0_9999", false);
    EXPECT_FALSE(folders.available(14, 1, 9999)) << index;
    // The number after the underscore must match as a whole. A plain comparison of name endings
    // would take 19999 for 9999.
    folders.dump_folder("14.1.0_19999", true);  // another build whose number ends alike
    EXPECT_FALSE(folders.available(14, 1, 9999)) << index;
    folders.dump_folder("14.1.0_9999", true);
    EXPECT_TRUE(folders.available(14, 1, 9999)) << index;
  }
}

TEST(BuildAvailability, LoadedAndInstalledBuildsServeAndAnUnavailableOneStaysSo) {
  Folders folders;
  // Replaces the live loader with one that fails, so resolving a build has a known outcome and
  // needs no game data.
  folders.registry.load_live = [](auto&&...) -> std::expected<data::game_data::BuildData, krev_core::ErrorReport> {
    return std::unexpected(krev_core::ErrorReport("no data"));
  };
  // The failed attempt makes the registry remember 9999 as unavailable, so it has to come before
  // the index and the folder are added.
  EXPECT_FALSE(folders.registry.resolve_build(9999));
  folders.index(kIndexOf9998);
  // Version 14.1 in the index or this installed folder would each be enough for a build that had
  // not failed before.
  fs::create_directories(folders.game / "bin" / "9999");
  EXPECT_FALSE(folders.available(14, 1, 9999));  // remembered as unavailable by the session

  // No dump exists for version 15.0, so the installed folder alone makes 7777 available.
  fs::create_directories(folders.game / "bin" / "7777");
  EXPECT_TRUE(folders.available(15, 0, 7777));
  auto loaded = std::make_shared<data::game_data::SharedBuild>(
      data::game_data::BuildData(5555, dovuzeruro::data::VirtualPath(nullptr)));
  // Put into the registry directly, without the loader, so only the loaded entry can answer for
  // 5555 once the cache is gone.
  folders.registry.insert_build(5555, loaded);
  fs::remove_all(folders.cache);
  EXPECT_TRUE(folders.available(16, 0, 5555));  // loaded, although nothing of it is left on disk
  // Build number 0 is not available under any version.
  EXPECT_FALSE(folders.available(16, 0, 0));
}

}  // namespace build_availability
