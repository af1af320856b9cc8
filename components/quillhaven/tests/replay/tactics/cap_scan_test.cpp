// The replay scan that learns capture-point layouts: empty and missing folders, the sample replays stored in a
// real database (read back with the sqlite3 shell) or in cap_layouts.bin, known layouts skipped without reading
// the battle, a scan that throws still ending, and the board's button with its progress.
#include "quillhaven/replay/tactics/cap_scan.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../task/replay_parser/sample_build.hpp"
#include "quillhaven/replay/tactics/board_controls.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "qh_test_run/sqlite_shell.hpp"
#include "quillhaven_config/db/migrations.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::tactics;
namespace fs = std::filesystem;
using krev_replay_insights::cap_layout::CapLayout;
using krev_replay_insights::cap_layout::CapLayoutDb;
using quillhaven_config::db::DbPool;

// Runs the replay scan on copies of the sample replays and judges it by its progress counters, its
// log messages at info level and above, and what ends up in the database, the layout file or the
// shared set. The fixture's job() builds the scan's input around a callback that counts battles
// read, which tells a skipped replay from a parsed one. It picks up the `progress` and `layouts`
// pointers held at that moment, so a test that wants fresh ones replaces them before calling it.
// The button tests need no replays: they fill in a progress object by hand, draw the button
// headless and look for its text.
constexpr const char* kTarget = "quillhaven::replay::minimap_view::tactics";

// A plain copy of the three progress fields, so that one EXPECT_EQ compares them together and
// without the lock.
struct Counts {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool finished = false;
  friend bool operator==(const Counts&, const Counts&) = default;
};
// Reads the three values under one lock, so they belong to the same moment even if a scan thread
// is still writing. The returned copy is built before the guard lets go.
Counts counts(const CapScanProgress& progress) {
  std::lock_guard lock(progress.lock);
  return {progress.done, progress.total, progress.finished};
}

// Leaves out debug and trace lines, which the exact comparisons below would trip over. A warning
// or error is kept, so an unexpected one shows up as an extra element and fails the comparison.
std::vector<std::string> info_messages(const qh_test::LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& event : log.events()) {
    if (event.level >= spdlog::level::info) out.push_back(event.message);
  }
  return out;
}

// A folder with the four sample replays (two of them from one battle: three maps and scenarios) and a scan
// through the sample build that counts the battles it reads.
class SampleScan : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(replays);
    for (const auto& file : qh_test_paths::sample_replays()) fs::copy_file(file, replays / file.filename());
    // The expected totals of 4 rest on this count. A failed ASSERT in SetUp also keeps the test
    // body from running.
    ASSERT_EQ(std::distance(fs::directory_iterator(replays), fs::directory_iterator()), 4);
    const auto build = task::replay_parser::testing::sample_build();
    // Held while the scan function is made from the build's data. It is declared after `build`, so
    // it is released before the pointer lets go of the build.
    std::shared_lock lock(build->lock);
    read_battle = task::cap_layout::scan_with_game_data(build->data.game_metadata, build->data.constants);
  }
  // Leaves db, runtime and layout_file unset, so a test states which store it offers. The callback
  // captures the fixture, so a job must not run after the test ends; the tests that use a scan
  // thread join it first.
  CapScanJob job() {
    CapScanJob j;
    j.replays_dir = replays;
    j.progress = progress;
    j.cap_layouts = layouts;
    j.scan = [this](const fs::path& path) {
      ++battles_read;
      return read_battle(path);
    };
    return j;
  }
  // Opens db_file and brings it to the current schema before a scan writes to it. The check is an
  // EXPECT because ASSERT macros return void and cannot be used in a function that returns a
  // value.
  DbPool database() {
    DbPool pool = *DbPool::connect(db_file, {});
    auto conn = pool.acquire();
    EXPECT_TRUE(conn && quillhaven_config::db::run_migrations(**conn, quillhaven_config::db::migrations()));
    return pool;
  }

  // Must stay the first member: the paths below are initialised from it in declaration order, and
  // it is destroyed after them.
  krev_core::TempDir dir{"qh-tactics-scan"};
  fs::path replays = dir.path() / "replays";
  fs::path db_file = dir.path() / "app.db";
  fs::path layout_file = dir.path() / "cap_layouts.bin";
  task::cap_layout::CapLayoutScan read_battle;
  // Atomic because start_cap_scan runs the callback on another thread than the test's.
  std::atomic<int> battles_read{0};
  std::shared_ptr<CapScanProgress> progress = std::make_shared<CapScanProgress>();
  std::shared_ptr<SharedCapLayoutDb> layouts = std::make_shared<SharedCapLayoutDb>();
};

// Covers an existing empty folder, a path that does not exist and no path at all. All three must
// end the same way: finished, zero counts and one message.
TEST_F(SampleScan, AnEmptyOrMissingFolderEndsWithNothingFound) {
  fs::create_directories(dir.path() / "empty");
  for (const std::optional<fs::path>& folder :
       {std::optional(dir.path() / "empty"), std::optional(dir.path() / "missing"), std::optional<fs::path>()}) {
    qh_test::LogCapture log({kTarget});
    // Comes before job(), which copies the pointer. With the old object the second case would
    // start with `finished` already true.
    progress = std::make_shared<CapScanProgress>();
    CapScanJob j = job();
    j.replays_dir = folder;
    scan_cap_layouts(std::move(j));
    EXPECT_EQ(counts(*progress), (Counts{0, 0, true}));
    EXPECT_EQ(info_messages(log),
              std::vector<std::string>{"scan complete: no new cap layouts found (0 replays scanned)"});
  }
  // Counted over all three cases, since the counter is not reset in the loop.
  EXPECT_EQ(battles_read.load(), 0);
}

// Offers all three stores at once, so it also shows that the database is preferred to the file.
TEST_F(SampleScan, NewLayoutsGoToTheDatabaseAndTheSqliteShellReadsThem) {
  qh_test::LogCapture log({kTarget});
  // Kept as a named job and not moved from, because the second scan below uses it again with the
  // same layout set.
  CapScanJob j = job();
  j.db = database();
  // A pool alone is not enough to store in the database; the scan needs a runtime as well, as the
  // next test shows.
  j.runtime = quillhaven_config::tables::Runtime::multi_thread(1);
  j.layout_file = layout_file;
  scan_cap_layouts(j);
  EXPECT_EQ(counts(*progress), (Counts{4, 4, true}));
  EXPECT_EQ(battles_read.load(), 3) << "the second replay of a battle is known by its metadata";
  EXPECT_EQ(info_messages(log),
            std::vector<std::string>{"scan complete: 3 new cap layouts saved to db (4 replays scanned)"});
  EXPECT_FALSE(fs::exists(layout_file)) << "with a database the file is left alone";
  // The skip leaves the test here, so without the shell the second scan below does not run either.
  if (!fs::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "the sqlite3 shell is missing";
  // A separate program reads the file, so the rows must really be on disk. The shell parts columns
  // with a bar: 10|42|1 is map 10, scenario 42 and a layout that is not empty.
  EXPECT_EQ(qh_test::sqlite_shell(db_file,
                                  "SELECT map_id, scenario_config_id, length(layout_data) > 0 FROM "
                                  "cap_layouts ORDER BY map_id"),
            "10|42|1\n20|43|1\n30|44|1");

  // Scanned again, every replay is known: no battle is read and nothing is stored.
  log.clear();
  // Sets the fixture's pointer and the job's together. Changing just the fixture's would leave the
  // job counting into the old object.
  j.progress = progress = std::make_shared<CapScanProgress>();
  scan_cap_layouts(j);
  // Still the 3 from the first scan, as the counter runs on. The totals of 4 show that known
  // replays count as handled too.
  EXPECT_EQ(battles_read.load(), 3);
  EXPECT_EQ(counts(*progress), (Counts{4, 4, true}));
  EXPECT_EQ(info_messages(log),
            std::vector<std::string>{"scan complete: no new cap layouts found (4 replays scanned)"});
}

// Pool and runtime are tried singly and both absent; in each case the scan falls back to the file.
TEST_F(SampleScan, WithoutADatabaseTheSetGoesToTheLayoutFile) {
  struct Case {
    bool pool;
    bool runtime;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    qh_test::LogCapture log({kTarget});
    // An empty set for each case. With the layouts of the previous case still in it, the replays
    // would be known and no new layout reported.
    layouts = std::make_shared<SharedCapLayoutDb>();
    // Removes what the previous case wrote, so the load below proves that this scan stored its
    // set. Removing a file that does not exist is no error.
    fs::remove(layout_file);
    CapScanJob j = job();
    if (c.pool) j.db = database();
    if (c.runtime) j.runtime = quillhaven_config::tables::Runtime::multi_thread(1);
    j.layout_file = layout_file;
    scan_cap_layouts(std::move(j));
    EXPECT_EQ(info_messages(log),
              std::vector<std::string>{"scan complete: 3 new cap layouts saved (4 replays scanned)"});
    // Reads the file into a separate set, so the checks cover what was written and not what the
    // scan holds in memory.
    const auto stored = CapLayoutDb::load(layout_file);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->len(), 3U);
    for (const auto& [map, scenario] : {std::pair(10U, 42U), std::pair(20U, 43U), std::pair(30U, 44U)}) {
      EXPECT_TRUE(stored->contains(map, scenario)) << map;
    }
  }
  // No storage folder either: the layouts stay in memory and no store is claimed.
  qh_test::LogCapture log({kTarget});
  layouts = std::make_shared<SharedCapLayoutDb>();
  scan_cap_layouts(job());
  // The scan did learn three layouts, as the set shows below, but with no store to name it logs
  // nothing at info level or above.
  EXPECT_TRUE(info_messages(log).empty());
  // The set is shared with scans, so its mutex is held even though this one has already returned.
  std::lock_guard lock(layouts->mutex);
  EXPECT_EQ(layouts->db.len(), 3U);
}

// Follows the way from the board to the stored rows: cap_scan_job collects the inputs from the
// board, start_cap_scan runs them on a thread and leaves the progress in the state.
TEST_F(SampleScan, TheBoardsJobTakesTheBuildsReplaysAndTheBoardsDatabase) {
  TacticsBoard board;
  {
    const auto sample = task::replay_parser::testing::sample_build();
    std::shared_lock lock(sample->lock);
    // A copy, so that pointing replays_dir at the temporary folder does not change the sample
    // build that other tests use. The block ends the read lock before the scan starts.
    data::game_data::BuildData copy = sample->data;
    copy.replays_dir = replays;
    board.game_data = std::make_shared<data::game_data::SharedBuild>(std::move(copy));
  }
  board.cap_layouts = layouts;
  board.db = database();
  board.runtime = quillhaven_config::tables::Runtime::multi_thread(1);
  auto made = cap_scan_job(board);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->replays_dir, replays);
  EXPECT_EQ(made->cap_layouts, layouts);
  TacticsBoardState state;
  // The join makes the final counts and the stored rows certain before they are checked.
  start_cap_scan(state, std::move(*made)).join();
  ASSERT_TRUE(state.scan_progress);
  EXPECT_EQ(counts(*state.scan_progress), (Counts{4, 4, true}));
  if (!fs::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "the sqlite3 shell is missing";
  EXPECT_EQ(qh_test::sqlite_shell(db_file, "SELECT count(*) FROM cap_layouts"), "3");
}

// A scan that never reported its end would leave the board waiting for it, so `finished` must be
// set on the way out of an exception too.
TEST_F(SampleScan, AScanThatThrowsStillEndsSoTheBoardCanScanAgain) {
  CapScanJob j = job();
  j.scan = [](const fs::path&) -> std::optional<CapLayout> { throw std::runtime_error("battle reader broke"); };
  // Called directly, the scan passes the exception on to its caller after marking the end.
  EXPECT_THROW(scan_cap_layouts(j), std::runtime_error);
  // The four files were counted before the first one was read, and that one threw, so none is
  // done.
  EXPECT_EQ(counts(*progress), (Counts{0, 4, true}));

  // On the scan thread, as the button starts it.
  TacticsBoardState state;
  // Here the exception has to stop inside the thread: one that leaves a thread's function ends the
  // whole process.
  start_cap_scan(state, j).join();
  ASSERT_TRUE(state.scan_progress);
  EXPECT_TRUE(counts(*state.scan_progress).finished);
  TacticsBoard board;
  qh_test::HeadlessImGui gui;
  gui.frame([&] { qh_test::in_plain_window([&] { populate_caps_button(board, state); }); });
  EXPECT_TRUE(qh_test::drawn_text_centre("Populate Caps from Replays"));
  // Drawing the button is what drops a finished scan from the state, which frees the board for the
  // next one.
  EXPECT_FALSE(state.scan_progress);
}

// One frame's content for the button tests below. They use it for plain frames as well as for
// clicks, so the button keeps its place between the two.
void draw_button(TacticsBoard& board, TacticsBoardState& state) {
  qh_test::in_plain_window([&] { populate_caps_button(board, state); });
}

// The count is shown while files remain or before a total is known, as with 0/0. The state lets go
// of the progress when `finished` is set, not when the numbers meet: 120 of 120 unfinished is
// kept, 3 of 120 finished is dropped.
TEST(CapScanButton, TheCountShowsUntilEveryFileIsHandled) {
  struct Case {
    Counts at;
    std::optional<std::string> label;  // none: the button
    bool kept;                         // the board still watches the scan
  };
  const std::vector<Case> cases{
      {{0, 0, false}, "0/0", true},
      {{37, 120, false}, "37/120", true},
      {{120, 120, false}, std::nullopt, true},  // storing: the button is back, the end is still awaited
      {{120, 120, true}, std::nullopt, false},
      {{0, 0, true}, std::nullopt, false},
      {{3, 120, true}, std::nullopt, false},  // a scan that broke off
  };
  qh_test::HeadlessImGui gui;
  for (const Case& c : cases) {
    TacticsBoard board;
    TacticsBoardState state;
    state.scan_progress = std::make_shared<CapScanProgress>();
    // Written without the lock because no scan thread has this object.
    state.scan_progress->done = c.at.done;
    state.scan_progress->total = c.at.total;
    state.scan_progress->finished = c.at.finished;
    gui.frame([&] { draw_button(board, state); });
    EXPECT_EQ(qh_test::drawn_text_centre("Scanning").has_value(), c.label.has_value()) << c.at.done;
    if (c.label) {
      EXPECT_TRUE(qh_test::drawn_text_centre(*c.label)) << *c.label;
    }
    EXPECT_EQ(qh_test::drawn_text_centre("Populate Caps from Replays").has_value(), !c.label) << c.at.done;
    EXPECT_EQ(state.scan_progress != nullptr, c.kept) << c.at.done;
    // A click on the button while the set is stored starts nothing (here it would only warn).
    if (const auto button = qh_test::drawn_text_centre("Populate Caps from Replays")) {
      qh_test::LogCapture log({kTarget});
      gui.click([&] { draw_button(board, state); }, *button);
      // This board has no game data, so a click that gets through logs a warning. No event means
      // the click was ignored, which must be so exactly while the progress is kept.
      EXPECT_EQ(log.events().empty(), c.kept) << c.at.done;
    }
  }
}

// The board may have no build at all or a build without metadata. Both must end in the same single
// warning and no scan.
TEST(CapScanButton, WithoutGameParametersAClickOnlyWarns) {
  const auto bare = std::make_shared<data::game_data::SharedBuild>(
      data::game_data::BuildData(1, task::replay_parser::testing::sample_build()->data.vfs));
  for (const data::game_data::SharedBuildData& build : {data::game_data::SharedBuildData(), bare}) {
    qh_test::LogCapture log({kTarget});
    TacticsBoard board;
    board.game_data = build;
    board.cap_layouts = std::make_shared<SharedCapLayoutDb>();
    TacticsBoardState state;
    qh_test::HeadlessImGui gui;
    const auto draw = [&] { draw_button(board, state); };
    // The button has to be drawn once before its position can be looked up for the click.
    gui.frame(draw);
    const auto at = qh_test::drawn_text_centre("Populate Caps from Replays");
    ASSERT_TRUE(at);
    gui.click(draw, *at);
    EXPECT_FALSE(state.scan_progress);
    const auto events = log.events();
    // An ASSERT, because the next lines index the first event.
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].level, spdlog::level::warn);
    EXPECT_EQ(events[0].message, "cannot scan replays: game metadata not loaded");
    gui.frame(draw);
    EXPECT_TRUE(qh_test::drawn_text_centre("Populate Caps from Replays"));
  }
}

// A board that knows its map by name alone has id 0. Drawing the button after a finished scan
// looks the name up in the learned layouts and fills in the id.
TEST(CapScanButton, AMapChosenByNameTakesTheIdThatTheScanMadeKnown) {
  TacticsBoard board;
  board.cap_layouts = std::make_shared<SharedCapLayoutDb>();
  CapLayout learned;
  learned.map_id = 10;
  learned.scenario_config_id = 42;
  learned.map_name = "spaces/10_sample";
  learned.points = {{0, 1.0F, 2.0F, 80.0F, 1, -1, true}};
  ASSERT_TRUE(board.cap_layouts->db.insert(learned));
  struct Case {
    std::string map_name;
    std::uint32_t map_id;
    std::uint32_t after;
  };
  // The name matches with or without the leading "spaces/". A map that was not learned stays at 0,
  // and an id already set, here 7, is not replaced by the learned 10.
  const std::vector<Case> cases{
      {"spaces/10_sample", 0, 10}, {"10_sample", 0, 10}, {"spaces/20_strait", 0, 0}, {"spaces/10_sample", 7, 7}};
  qh_test::HeadlessImGui gui;
  for (const Case& c : cases) {
    TacticsBoardState state;
    state.map_name = c.map_name;
    state.map_id = c.map_id;
    state.scan_progress = std::make_shared<CapScanProgress>();
    // Gives the frame below a scan that has just ended, without running one.
    state.scan_progress->finished = true;
    gui.frame([&] { draw_button(board, state); });
    EXPECT_EQ(state.map_id, c.after) << c.map_name;
  }
}

}  // namespace
