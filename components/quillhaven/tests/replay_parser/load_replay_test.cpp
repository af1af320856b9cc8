// "load-replay": a replay opened from a file or taken open, parsed with its build and sent back with its
// display report.

#include "quillhaven/replay_parser/load_replay.hpp"

#include "krev_battle_world/report/battle_report.hpp"
#include "quillhaven/error/quillhaven_error.hpp"
#include "quillhaven/replay_parser/display_report.hpp"
#include "quillhaven/replay_parser/open_replay.hpp"
#include "sample_build.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quillhaven::replay_parser {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drops repaint requests, so a load can run without a window; the tests learn of its end by
// polling instead.
class NullGui final : public ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override {}
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
};

// The values are matched to fields by position, so a field added or moved in LoadedGameData has to
// be followed here. Only the debug flag differs between the tests.
tab_state::LoadedGameData sample_snapshot(bool debug_mode) {
  return tab_state::LoadedGameData{
      testing::sample_registry(),  nullptr,   nullptr, nullptr, {}, std::make_shared<tab_state::PersonalRatingData>(),
      std::make_shared<NullGui>(), debug_mode};
}

// The task's one outcome, waiting at most ten seconds.
task::BackgroundTaskOutcome wait_for(task::BackgroundTask& task, const ui_channel::GuiHandle& gui) {
  // 1000 polls with 10 ms between them make up the ten seconds; an outcome that is ready earlier
  // is returned at once.
  for (int i = 0; i < 1000; ++i) {
    if (auto outcome = task.poll(gui)) return std::move(*outcome);
    std::this_thread::sleep_for(10ms);
  }
  // The failure is recorded here as well as returned, because a test that expects an error would
  // otherwise accept the timeout as that error.
  ADD_FAILURE() << "the replay load did not finish";
  return std::unexpected(krev_core::ErrorReport("timed out"));
}

TEST(LoadReplay, OpensParsesAndReportsASampleReplayThenReloadsTheSameObject) {
  const auto snapshot = sample_snapshot(true);
  const fs::path file = qh_test_paths::sample_replays().at(0);

  auto load = spawn_load_replay_thread(snapshot, file, task::ReplayLoadSource::AutoLoad);
  EXPECT_TRUE(std::holds_alternative<task::BackgroundTaskKind::LoadingReplay>(load.kind.value));
  auto outcome = wait_for(load, snapshot.gui_context);
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  auto& loaded = std::get<task::BackgroundTaskResult::ReplayLoaded>(outcome->value);
  EXPECT_EQ(loaded.source, task::ReplayLoadSource::AutoLoad);
  // Shares ownership of the loaded object, so the reload further down can be given this very
  // replay and compared with it.
  const SharedReplay replay = loaded.replay;
  {
    // Reading needs only the shared lock. The block ends it before the exclusive lock is taken
    // below, as one thread must not hold both on the same mutex.
    std::shared_lock lock(replay->lock);
    EXPECT_EQ(replay->path, file);
    ASSERT_TRUE(replay->battle_report);
    EXPECT_FALSE(replay->battle_report->players.empty());
    EXPECT_NE(replay->results_presence, kNoResultsPresence);
    ASSERT_TRUE(replay->display_report) << "the thread builds the display report with the parse";
    // The snapshot was made with debug mode on, so a report built from a default session with the
    // flag off would fail here.
    EXPECT_TRUE(replay->display_report->debug_mode) << "the report session comes from the snapshot";
    EXPECT_EQ(replay->display_report->build_data, testing::sample_build());
  }

  // A reload of a changed file empties the previous results, then parses the same object again.
  {
    // Exclusive, because clearing changes the replay. The lock must be gone before the reload
    // starts: a load thread needing it would wait on this thread while wait_for polls until it
    // times out.
    std::unique_lock lock(replay->lock);
    replay->clear_parse();
    EXPECT_FALSE(replay->battle_report);
    EXPECT_FALSE(replay->display_report);
    EXPECT_EQ(replay->results_presence, kNoResultsPresence);
  }
  auto again = load_replay_in_background(snapshot, replay, task::ReplayLoadSource::Reload);
  auto reloaded = wait_for(again, snapshot.gui_context);
  ASSERT_TRUE(reloaded) << reloaded.error().to_string();
  const auto& second = std::get<task::BackgroundTaskResult::ReplayLoaded>(reloaded->value);
  // Compares pointers, not contents: the reload fills the object it was given, so other holders of
  // the replay see the new results too.
  EXPECT_EQ(second.replay, replay);
  EXPECT_EQ(second.source, task::ReplayLoadSource::Reload);
  std::shared_lock lock(replay->lock);
  EXPECT_TRUE(replay->battle_report);
  EXPECT_TRUE(replay->display_report);
}

TEST(LoadReplay, ReportsUnreadableFilesAndBuildsWithoutGameData) {
  const auto snapshot = sample_snapshot(false);

  // A file that stays unreadable is given up after the set number of reads.
  auto missing = spawn_load_replay_thread(snapshot, fs::path("/nonexistent/x.krevreplay"),
                                          task::ReplayLoadSource::ManualOpen, ReplayReadRetry{3, 1ms});
  const auto gave_up = wait_for(missing, snapshot.gui_context);
  ASSERT_FALSE(gave_up);
  // message() gives the outermost text alone, here with the 3 from the retry setting; the path is
  // attached to the report and shows up only in to_string().
  EXPECT_EQ(gave_up.error().message(), "gave up after 3 attempts");
  EXPECT_NE(gave_up.error().to_string().find("path: /nonexistent/x.krevreplay"), std::string::npos)
      << gave_up.error().to_string();

  const auto& registry = testing::sample_registry();
  // A copy, so the versions written into it below do not reach the sample itself.
  auto file = testing::sample_file(0);
  // The first three numbers form the version and the fourth the build: "14,3,0,99" is reported as
  // version 14.3.0, build 99.
  file.meta.clientVersionFromExe = "14,3,0,99";
  const auto unavailable = resolve_for_replay(registry, file, "/r/a.krevreplay");
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error().to_string(),
            "try installing the matching game client version: Game data for replay build 99 (version 14.3.0) is not "
            "available. The game installation does not contain this build.");
  // The typed error stays findable beneath the added advice, so callers can branch on its kind
  // without matching text.
  EXPECT_EQ(unavailable.error().find<error::QuillhavenError>()->kind(),
            error::QuillhavenError::Kind::ReplayBuildUnavailable);

  // A fourth number of 0 counts as no build at all, so this fails with a different message from
  // the one for a build that is not installed.
  file.meta.clientVersionFromExe = "0,12,4,0";
  EXPECT_EQ(resolve_for_replay(registry, file, "/r/a.krevreplay").error().to_string(),
            "replay reports version 0.12.4 with no build number, so its game data cannot be resolved");

  // An open replay whose build cannot be found again keeps what it had and reports why.
  auto open = testing::open_sample(0);
  open->file.meta.clientVersionFromExe = "14,3,0,99";
  // An empty report is enough as a marker, since only its address is compared at the end.
  open->battle_report = std::make_shared<const krev_battle_world::report::BattleReport>();
  // Holding a reference also keeps that address from being reused, so a replacement report could
  // not pass for the old one.
  const auto marker = open->battle_report;
  auto reload = load_replay_in_background(snapshot, open, task::ReplayLoadSource::Reload);
  const auto refused = wait_for(reload, snapshot.gui_context);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().find<error::QuillhavenError>()->kind(),
            error::QuillhavenError::Kind::ReplayBuildUnavailable);
  std::shared_lock lock(open->lock);
  // The same pointer shows that the refused load neither cleared the old report nor put another in
  // its place.
  EXPECT_EQ(open->battle_report, marker);
}

}  // namespace
}  // namespace quillhaven::replay_parser
