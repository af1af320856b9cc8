// Replays bound to the sample installation's game data, read and parsed on "load-replay".

#include "quillhaven/game_data/replay.hpp"
#include "quillhaven/game_data/load_game_files.hpp"

#include "qh_test_paths/paths.hpp"
#include "quillhaven/error/quillhaven_error.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quillhaven::game_data {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Loading needs a GUI handle to ask for repaints; with no window to redraw, both requests are
// dropped.
class NullGui final : public ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override {}
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
};

// Loads the sample installation on the calling thread. A failed load or a result of another kind
// throws from value() or std::get, which GoogleTest reports as a failure of the calling test.
tab_state::LoadedGameData sample_snapshot() {
  auto outcome = load_krev_files({qh_test_paths::sample_dir(), "en", false, "", nullptr});
  auto& loaded = std::get<task::BackgroundTaskResult::DataLoaded>(outcome.value().value);
  tab_state::LoadedGameData snapshot{*loaded.krev_data,           nullptr, nullptr, nullptr, nullptr, nullptr,
                                     std::make_shared<NullGui>(), false};
  return snapshot;
}

// The task's one outcome, waiting at most ten seconds.
task::BackgroundTaskOutcome wait_for(task::BackgroundTask& task, const ui_channel::GuiHandle& gui) {
  // 1000 polls with a 10 ms pause between them make up the ten seconds.
  for (int i = 0; i < 1000; ++i) {
    if (auto outcome = task.poll(gui)) return std::move(*outcome);
    std::this_thread::sleep_for(10ms);
  }
  // Records the failure and still returns an error outcome, so the caller's ASSERT_TRUE ends the
  // test instead of reading a result that never came.
  ADD_FAILURE() << "the replay load did not finish";
  return std::unexpected(krev_core::ErrorReport("timed out"));
}

TEST(ReplayLoad, OpensAndParsesASampleReplayWithItsBuild) {
  const auto snapshot = sample_snapshot();
  const fs::path file = qh_test_paths::sample_replays().at(0);
  const auto opened = open_replay(snapshot.krev_data, file);
  ASSERT_TRUE(opened) << opened.error().to_string();
  EXPECT_EQ(opened->first->path, file);
  EXPECT_TRUE(opened->first->game_metadata);
  EXPECT_EQ(opened->first->parse_status, 255);

  // The same file goes through the background path this time; the load source is handed in only to
  // come back unchanged in the result.
  auto task = spawn_load_replay_thread(snapshot, file, task::ReplayLoadSource::AutoLoad);
  auto outcome = wait_for(task, snapshot.gui_context);
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  auto& loaded = std::get<task::BackgroundTaskResult::ReplayLoaded>(outcome->value);
  EXPECT_EQ(loaded.source, task::ReplayLoadSource::AutoLoad);
  ASSERT_TRUE(loaded.replay->battle_report);
  EXPECT_FALSE(loaded.replay->battle_report->players.empty());

  // A reload parses the same replay object again.
  const auto replay = loaded.replay;
  // Dropping the old results first means the battle report found at the end can only come from the
  // reload.
  replay->clear_parse_results();
  auto again = load_replay_in_background(snapshot, replay, task::ReplayLoadSource::Reload);
  auto reloaded = wait_for(again, snapshot.gui_context);
  ASSERT_TRUE(reloaded) << reloaded.error().to_string();
  // Compares the shared pointers, so an equal but newly created replay would fail here.
  EXPECT_EQ(std::get<task::BackgroundTaskResult::ReplayLoaded>(reloaded->value).replay, replay);
  EXPECT_TRUE(replay->battle_report);
}

TEST(ReplayLoad, ReportsUnreadableFilesAndMissingBuilds) {
  const auto snapshot = sample_snapshot();
  const auto missing = open_replay(snapshot.krev_data, "/nonexistent/x.krevreplay");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "path: /nonexistent/x.krevreplay");

  // Three attempts, 1 ms apart, keep the test quick; the outermost message then tells of the
  // attempts and no longer of the path.
  const auto retried = open_replay_retrying(snapshot.krev_data, "/nonexistent/x.krevreplay", 3, 1ms);
  ASSERT_FALSE(retried);
  EXPECT_EQ(retried.error().message(), "gave up after 3 attempts");

  auto file = krev_replays::ReplayFile::from_file(qh_test_paths::sample_replays().at(0)).value();
  // The client version is four comma-separated fields: "14,3,0,99" is version 14.3.0, build 99,
  // which the sample installation lacks. The replay path passed along need not exist, since the
  // file is already loaded.
  file.meta.clientVersionFromExe = "14,3,0,99";
  const auto unavailable = resolve_for_replay(snapshot.krev_data, file, "/r/a.krevreplay");
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error().to_string(),
            "try installing the matching game client version: Game data for replay build 99 (version 14.3.0) is not "
            "available. The game installation does not contain this build.");
  // The typed error can still be found beneath the advice added in front of it, so callers can act
  // on the kind without reading the text.
  EXPECT_EQ(unavailable.error().find<error::QuillhavenError>()->kind(),
            error::QuillhavenError::Kind::ReplayBuildUnavailable);

  // A last field of 0 counts as no build number and gets its own message instead of a search for
  // build 0.
  file.meta.clientVersionFromExe = "0,12,4,0";
  EXPECT_EQ(resolve_for_replay(snapshot.krev_data, file, "/r/a.krevreplay").error().to_string(),
            "replay reports version 0.12.4 with no build number, so its game data cannot be resolved");
  // Dots in place of commas make the version unreadable, although the numbers themselves are well
  // formed.
  file.meta.clientVersionFromExe = "14.3.0.8123456";
  EXPECT_EQ(resolve_for_replay(snapshot.krev_data, file, "/r/a.krevreplay").error().to_string(),
            "path: /r/a.krevreplay: replay reports an unreadable client version 14.3.0.8123456");
}

}  // namespace
}  // namespace quillhaven::game_data
