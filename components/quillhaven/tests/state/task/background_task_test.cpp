/*
 * Checks how a background task reports itself while it runs and how it ends. The pure parts come
 * first: status_line turns a task kind into a spinner, a bar or nothing, and batch_fraction
 * computes the length of an export bar. The fixture tests then drive a BackgroundTask through real
 * channels. They compare status_ui, which draws into the recording area while the task runs, with
 * poll, which reads the same result channel without drawing.
 */
#include "quillhaven/state/task/background_task.hpp"

#include "../../support/fake_gui.hpp"
#include "quillhaven/util/error/quillhaven_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace quillhaven::state::task;
using quillhaven::util::ui_channel::ui_channel;
using K = BackgroundTaskKind;

// Keeps a copy of each drawn line in order, so a test can count the draws and compare successive
// ones.
class RecordingArea : public StatusLineSink {
 public:
  void draw(const StatusLine& line) override { lines.push_back(line); }
  std::vector<StatusLine> lines;
};

// The sending half dies when this returns, so the receiver can never deliver a report. That is
// enough for the line tests, where the progress pair is already stored in the kind.
ProgressReceiver progress_receiver() { return ui_channel<ProgressPair>().second; }

StatusLine spin(std::string text) { return {StatusLine::Kind::Spinner, std::move(text), 0.0F}; }
StatusLine bar(float fraction, std::string text) { return {StatusLine::Kind::Bar, std::move(text), fraction}; }

struct LineCase {
  BackgroundTaskKind kind;
  std::optional<StatusLine> line;
};

// A missing line means that the kind shows nothing. A pair with a zero total gives a spinner, as 3
// of 0 does for the game data download, but sending replays still shows a bar at 0 for 0 / 0.
// Progress past the total is capped, so 9 of 3 fills the bar to 1.
TEST(BackgroundTaskStatus, LineByKind) {
  // One job of three is finished and 50 of 100 frames of the next are done, so the bar stands at
  // (1 + 0.5) / 3 = 0.5. The text counts the job in progress, hence 2/3.
  auto batch = quillhaven::util::threads::make_shared_locked(BatchExportProgress{100, "n", 50, 1, 3});
  LineCase cases[] = {
      {{K::LoadingGameData{}}, spin("Loading game data...")},
      {{K::LoadingBuild{12116141}}, spin("Loading build 12116141...")},
      {{K::LoadingReplay{}}, spin("Loading replay...")},
      {{K::DownloadingUpdate{std::nullopt, progress_receiver()}}, std::nullopt},
      {{K::DownloadingUpdate{ProgressPair{1, 4}, progress_receiver()}}, bar(0.25F, "")},
      {{K::PopulatingPlayerInspector{}}, spin("Populating player inspector from historical replays...")},
      {{K::LoadingPersonalRating{}}, std::nullopt},
      {{K::DownloadingGameData{ProgressPair{3, 6}, {}, progress_receiver()}}, bar(0.5F, "Downloading game data...")},
      {{K::DownloadingGameData{ProgressPair{3, 0}, {}, progress_receiver()}}, spin("Downloading game data...")},
      {{K::PlanningGameDataDownload{}}, std::nullopt},
      {{K::CheckingGameDataUpdates{}}, spin("Checking for game data updates...")},
      {{K::ValidatingGameData{ProgressPair{9, 3}, progress_receiver()}}, bar(1.0F, "Validating game data cache...")},
      {{K::ValidatingGameData{std::nullopt, progress_receiver()}}, spin("Validating game data cache...")},
      {{K::BatchRender{batch}}, bar(0.5F, "Rendering 2/3: n")},
      {{K::ReconcilingIndex{ProgressPair{3, 10}, progress_receiver()}}, bar(0.3F, "Indexing replays (3/10)")},
      {{K::ReconcilingIndex{ProgressPair{0, 0}, progress_receiver()}}, spin("Indexing replays...")},
      {{K::SendingReplaysToHullforge{std::nullopt, progress_receiver()}}, spin("Sending replays to Hullforge")},
      {{K::SendingReplaysToHullforge{ProgressPair{0, 0}, progress_receiver()}},
       bar(0.0F, "Sending replays to Hullforge: 0 / 0")},
      {{K::SendingReplaysToHullforge{ProgressPair{2, 8}, progress_receiver()}},
       bar(0.25F, "Sending replays to Hullforge: 2 / 8")},
      {{K::LoadingRowSummaries{WorkspaceId{2}}}, spin("Loading replay details...")},
      {{K::ScanningDirectory{ui_channel<ListingEvent>().second, WorkspaceId{1}}}, spin("Reading replay directory...")},
      {{K::Notify{2, "careful"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The variant index tells which kind failed, since the loop gives every row the same source
    // line.
    SCOPED_TRACE(c.kind.value.index());
    const auto line = status_line(c.kind);
    // This must be an ASSERT: past the next check both optionals are dereferenced, which is valid
    // only when they agree on having a value.
    ASSERT_EQ(line.has_value(), c.line.has_value());
    if (!line) continue;
    EXPECT_EQ(line->kind, c.line->kind);
    EXPECT_EQ(line->text, c.line->text);
    EXPECT_FLOAT_EQ(line->fraction, c.line->fraction);
  }
}

// The fraction is (finished jobs + share of the current job) / planned jobs. In the third row 99
// of 10 frames counts as 1, so (0 + 1) / 2 gives 0.5.
TEST(BackgroundTaskStatus, BatchFraction) {
  struct Case {
    BatchExportProgress batch;
    float fraction;
  };
  const Case cases[] = {
      {{100, "", 50, 1, 3}, 0.5F},  // one done, the second half rendered
      {{0, "", 50, 1, 4}, 0.25F},   // unknown frame count: no part of the current job
      {{10, "", 99, 0, 2}, 0.5F},   // the current job's part is capped at 1
      {{10, "", 5, 0, 0}, 0.0F},    // an empty batch
      {{10, "", 10, 5, 3}, 1.0F},   // more finished than planned stays at 1
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(batch_fraction(c.batch), c.fraction);
}

struct BackgroundTaskPoll : ::testing::Test {
  std::shared_ptr<qh_test::FakeGui> gui = qh_test::make_fake_gui();
  RecordingArea area;
};

// Losing the sender before a result arrives ends the task, but the two entry points report it
// differently: status_ui hands back an error, poll an ordinary NoReceiver result.
TEST_F(BackgroundTaskPoll, JobEndingWithoutResultIsCompletedErrorOrNoReceiver) {
  for (bool use_poll : {false, true}) {
    // A fresh channel and task are needed per round, because the sender is destroyed inside the
    // loop to close the channel.
    auto [sender, receiver] = ui_channel<BackgroundTaskOutcome>();
    BackgroundTask task{{K::LoadingReplay{}}, std::move(receiver)};
    { auto gone = std::move(sender); }
    // The outer optional says whether the task has ended, and the inner value holds either a
    // result or an error.
    auto outcome = use_poll ? task.poll(gui) : task.status_ui(area, gui);
    ASSERT_TRUE(outcome.has_value());
    if (use_poll) {
      ASSERT_TRUE(outcome->has_value());
      EXPECT_TRUE(std::holds_alternative<BackgroundTaskResult::NoReceiver>((*outcome)->value));
      // After poll sees the closed channel it drops the receiver, so the task no longer holds a
      // dead one.
      EXPECT_FALSE(task.receiver.has_value());
    } else {
      ASSERT_FALSE(outcome->has_value());
      EXPECT_EQ(outcome->error().to_string(), "Background task completed");
      ASSERT_NE(outcome->error().find<quillhaven::util::error::QuillhavenError>(), nullptr);
    }
  }
  EXPECT_TRUE(area.lines.empty());
}

TEST_F(BackgroundTaskPoll, FirstResultCountsAndRunningTaskDrawsItsLine) {
  auto [sender, receiver] = ui_channel<BackgroundTaskOutcome>();
  BackgroundTask task{{K::LoadingBuild{7}}, std::move(receiver)};

  EXPECT_FALSE(task.status_ui(area, gui).has_value());
  EXPECT_FALSE(task.poll(gui).has_value());
  ASSERT_EQ(area.lines.size(), 1U) << "poll draws nothing";
  EXPECT_EQ(area.lines[0].text, "Loading build 7...");

  // Both results are queued before the task looks again. The first one, build 7, decides the
  // outcome, so later sends cannot replace it.
  ASSERT_TRUE(sender.send(BackgroundTaskResult{BackgroundTaskResult::BuildDataLoaded{7}}).has_value());
  ASSERT_TRUE(sender.send(BackgroundTaskResult{BackgroundTaskResult::BuildDataLoaded{8}}).has_value());
  auto outcome = task.status_ui(area, gui);
  ASSERT_TRUE(outcome && outcome->has_value());
  EXPECT_EQ(std::get<BackgroundTaskResult::BuildDataLoaded>((*outcome)->value).build, 7U);

  // A task created without a receiver ends at once with NoReceiver on both paths, unlike the
  // closed channel, which status_ui reports as an error.
  BackgroundTask without{{K::LoadingGameData{}}, std::nullopt};
  for (bool use_poll : {false, true}) {
    auto o = use_poll ? without.poll(gui) : without.status_ui(area, gui);
    ASSERT_TRUE(o && o->has_value());
    EXPECT_TRUE(std::holds_alternative<BackgroundTaskResult::NoReceiver>((*o)->value));
  }
}

// Reports are drained at each draw: 1/10 and 4/10 are both waiting at the second call, and only
// 4/10 is shown. The third call finds none waiting and repeats the stored pair, so the bar does
// not fall back to a spinner.
TEST_F(BackgroundTaskPoll, BarTakesTheNewestReportAndKeepsItBetweenReports) {
  auto [result_sender, result_receiver] = ui_channel<BackgroundTaskOutcome>();
  auto [progress_sender, progress] = ui_channel<ProgressPair>();
  BackgroundTask task{{K::ReconcilingIndex{std::nullopt, std::move(progress)}}, std::move(result_receiver)};

  EXPECT_FALSE(task.status_ui(area, gui).has_value());
  ASSERT_TRUE(progress_sender.send({1, 10}).has_value());
  ASSERT_TRUE(progress_sender.send({4, 10}).has_value());
  EXPECT_FALSE(task.status_ui(area, gui).has_value());
  EXPECT_FALSE(task.status_ui(area, gui).has_value());

  ASSERT_EQ(area.lines.size(), 3U);
  EXPECT_EQ(area.lines[0], spin("Indexing replays..."));
  EXPECT_EQ(area.lines[1].text, "Indexing replays (4/10)");
  EXPECT_FLOAT_EQ(area.lines[1].fraction, 0.4F);
  EXPECT_EQ(area.lines[2], area.lines[1]);
}

}  // namespace
