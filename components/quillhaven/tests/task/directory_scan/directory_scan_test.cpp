/*
 * Checks the replay scan from the inside out: the name filters, the walk over a folder tree, the
 * scan that announces files and reports a result, and the start of a directory read on its own
 * thread. The indexer and the reader are replaced by lambdas that record what they were given and
 * send progress themselves. Messages travel through the real channels, and the tests drain these
 * to check count, order and content.
 */
#include "quillhaven/task/directory_scan/directory_scan.hpp"

#include "../../support/fake_gui.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

using namespace quillhaven;
using namespace quillhaven::task::directory_scan;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Creates missing parent folders, so a test can name a deep path in one call.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

TEST(ScanNames, OnlyTheExactExtensionOutsideTheLiveReplay) {
  struct Case {
    std::string_view name;
    bool scanned;
  };
  // Only the last extension counts, so "a.b.krevreplay" passes. The match is case-sensitive, needs
  // something before the extension, and leaves out exactly "temp.krevreplay".
  for (const Case c : {Case{"a.krevreplay", true}, Case{"a.b.krevreplay", true}, Case{"a..krevreplay", true},
                       Case{"temp.krevreplay", false}, Case{".krevreplay", false}, Case{"A.KREVREPLAY", false},
                       Case{"a.krevreplay.bak", false}, Case{"krevreplay", false}, Case{"a.krevreplays", false}}) {
    EXPECT_EQ(is_scanned_replay_name(c.name), c.scanned) << c.name;
  }
}

TEST(ScanNames, FinishedReplayFilesByTheirLastComponent) {
  struct Case {
    const char* path;
    bool finished;
  };
  // Only the whole name "temp.krevreplay" is left out, so "a.temp.krevreplay" counts as finished.
  // In "/r/match.krevreplay/.." the last component is "..", and in "/r/" it is empty, so neither
  // passes.
  for (const Case c : {Case{"/r/match.krevreplay", true}, Case{"r/a.temp.krevreplay", true},
                       Case{"/r/temp.krevreplay", false}, Case{"/r/match.KREVREPLAY", false},
                       Case{"/r/.krevreplay", false}, Case{"/r/match.krevreplay.bak", false},
                       Case{"/r/match.krevreplay/..", false}, Case{"/r/", false}, Case{"", false}}) {
    EXPECT_EQ(is_finished_replay_file(c.path), c.finished) << c.path;
  }
}

// A tree of every kind the walk must tell apart; the files are empty because the indexer is not run.
class ScanTree : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path r = root();
    touch(r / "b.krevreplay");
    touch(r / "temp.krevreplay");
    touch(r / ".krevreplay");
    touch(r / "C.KREVREPLAY");
    touch(r / "notes.txt");
    touch(r / "one" / "two" / "three" / "deep.krevreplay");
    touch(r / "one" / "same.krevreplay");
    // Tells path order from text order. By components "one" comes before "one.x", but as plain
    // text "one.x/" comes before "one/", because '.' sorts before '/'.
    touch(r / "one.x" / "same.krevreplay");
    // A folder with a replay's name: the extension matches, but it is not a regular file.
    fs::create_directories(r / "folder.krevreplay");
    // This file lies outside the root and is reachable only through the two links below, one to
    // its folder and one to the file itself. If it turns up in a result, a link was followed.
    touch(outside_.path() / "linked" / "hidden.krevreplay");
    fs::create_directory_symlink(outside_.path() / "linked", r / "link");
    fs::create_symlink(outside_.path() / "linked" / "hidden.krevreplay", r / "alias.krevreplay");
  }
  fs::path root() const { return dir_.path() / "replays"; }
  // In the order the walk must give, since the test compares the lists without sorting them.
  std::vector<fs::path> expected() const {
    const fs::path r = root();
    return {r / "b.krevreplay", r / "one" / "same.krevreplay", r / "one" / "two" / "three" / "deep.krevreplay",
            r / "one.x" / "same.krevreplay"};
  }

  krev_core::TempDir dir_;
  krev_core::TempDir outside_;
};

TEST_F(ScanTree, WalkKeepsReplayFilesAtAnyDepthInPathOrderWithoutFollowingLinks) {
  EXPECT_EQ(find_replay_files(root()), expected());
  // A missing folder gives an empty list rather than an exception.
  EXPECT_TRUE(find_replay_files(dir_.path() / "missing").empty());
}

TEST_F(ScanTree, WalkAgreesWithFind) {
  // find(1) as an independent oracle of which files are regular replay files.
  const std::string command =
      "find '" + root().string() + "' -type f -name '*.krevreplay' ! -name temp.krevreplay ! -name .krevreplay | sort";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> from_find;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) from_find.emplace_back(line, std::strcspn(line, "\n"));
  ::pclose(pipe);
  std::vector<std::string> ours;
  for (const auto& path : find_replay_files(root())) ours.push_back(path.string());
  // The walk orders by path component, so its list is sorted again as plain strings to stand
  // beside the piped one.
  std::sort(ours.begin(), ours.end());
  EXPECT_EQ(ours, from_find);
}

// What one scan sent over its two channels, and the files and worker count its indexer was handed.
struct ScanRun {
  std::vector<quillhaven::util::ui_channel::UiMessage<quillhaven::state::task::ListingEvent>> progress;
  std::vector<quillhaven::util::ui_channel::UiMessage<quillhaven::state::task::BackgroundTaskOutcome>> results;
  std::vector<fs::path> indexed;
  std::size_t workers = 0;
};

// Runs the scan on the calling thread. Nothing is drained until it has returned, so the messages
// wait in their queues and come out in the order they were sent.
ScanRun run_scan(const fs::path& directory, quillhaven::state::task::WorkspaceId workspace) {
  auto gui = qh_test::make_fake_gui();
  auto [sender, receiver] = quillhaven::util::ui_channel::ui_channel<quillhaven::state::task::BackgroundTaskOutcome>();
  quillhaven::util::ui_channel::UiReceiver<quillhaven::state::task::ListingEvent> progress_receiver(
      std::make_shared<quillhaven::util::ui_channel::UiQueue<quillhaven::state::task::ListingEvent>>());
  ScanRun run;
  {
    const ListingProgress progress(progress_receiver.queue(), gui,
                                   quillhaven::task::directory_scan::SCAN_PROGRESS_PERIOD);
    const RunDirectoryScan fake_scan = [&](const fs::path&, const std::vector<fs::path>& replays,
                                           std::shared_ptr<const quillhaven::data::game_data::LoadedGameData>,
                                           const ListingProgress& p, quillhaven::state::task::WorkspaceId id,
                                           std::size_t workers) {
      run.indexed = replays;
      run.workers = workers;
      // One status per file, counted from 1: four files give 1 of 4 up to 4 of 4, and an empty
      // list gives none.
      for (std::size_t i = 0; i < replays.size(); ++i) {
        (void)p.send({quillhaven::state::task::ListingEvent::Status{
            id, {quillhaven::state::task::ListingState::Progress{i + 1, replays.size()}}}});
      }
      auto result = std::make_unique<quillhaven::state::task::DirectoryScanResult>();
      result->total = replays.size();
      return result;
    };
    scan_directory_thread(nullptr, directory, progress, sender, workspace, fake_scan);
  }
  { auto released = std::move(sender); }
  // The sender was moved into a block that has already ended, so the results drained below finish
  // with SenderGone.
  run.progress = progress_receiver.drain(gui);
  run.results = receiver.drain(gui);
  // Each request the fake GUI collected must carry a delay of 250 ms; one without a delay would
  // fail here.
  for (const auto& request : gui->take()) EXPECT_EQ(request, std::optional<std::chrono::nanoseconds>(250ms));
  return run;
}

TEST_F(ScanTree, ScanAnnouncesTheFilesThenReportsTheResult) {
  const ScanRun run = run_scan(root(), quillhaven::state::task::WorkspaceId{3});
  EXPECT_EQ(run.indexed, expected());
  EXPECT_GE(run.workers, 1U);
  // One Found message with the paths, then one Status for each of the four files.
  ASSERT_EQ(run.progress.size(), 5U);
  const auto& found = std::get<quillhaven::state::task::ListingEvent::Found>(std::get<0>(run.progress[0]).value);
  EXPECT_EQ(found.workspace, quillhaven::state::task::WorkspaceId{3});
  EXPECT_EQ(found.paths.size(), 4U);
  // The scan's result, then the notice that the sender is gone.
  ASSERT_EQ(run.results.size(), 2U);
  const auto& scanned =
      std::get<quillhaven::state::task::BackgroundTaskResult::DirectoryScanned>(std::get<0>(run.results[0])->value);
  EXPECT_EQ(scanned.workspace, quillhaven::state::task::WorkspaceId{3});
  EXPECT_EQ(scanned.result->total, 4U);
  EXPECT_TRUE(std::holds_alternative<quillhaven::util::ui_channel::SenderGone>(run.results[1]));
}

TEST(Scan, EmptyDirectoryStillAnnouncesAndReports) {
  krev_core::TempDir dir;
  const ScanRun run = run_scan(dir.path(), quillhaven::state::task::WorkspaceId{0});
  // Only the Found message, with no paths: the fake indexer has no file to send a status for.
  ASSERT_EQ(run.progress.size(), 1U);
  EXPECT_TRUE(std::get<quillhaven::state::task::ListingEvent::Found>(std::get<0>(run.progress[0]).value).paths.empty());
  EXPECT_EQ(run.results.size(), 2U);
}

// Here the real thread is started, with a lambda in place of the read. The test polls until the
// channel reports its sender gone, and only then looks at what the thread left behind.
TEST(ReadDirectory, RunsOnItsThreadAndSendsTheReadsOneResult) {
  krev_core::TempDir dir;
  auto pool = quillhaven_config::db::DbPool::connect(dir.path() / "quillhaven.db", {});
  ASSERT_TRUE(pool);
  auto gui = qh_test::make_fake_gui();
  const quillhaven::task::directory_scan::ScanDirectoryHandles handles{
      *pool, nullptr, quillhaven_config::tables::Runtime::current_thread(), gui};
  // Written on the started thread without a lock, so it is compared only after that thread's
  // sender is gone.
  std::string thread_name;
  const ReadReplayDirectory read =
      [&](std::shared_ptr<const quillhaven::data::game_data::LoadedGameData>, quillhaven_config::db::DbPool,
          std::shared_ptr<quillhaven_config::tables::Runtime>, quillhaven::state::task::WorkspaceId id,
          std::shared_ptr<const ReplaySourceDescription>, const ListingProgress& progress) {
        // Linux thread names hold at most 15 characters and a terminator, so the buffer is ample
        // and "read-directory", with 14, is not cut.
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        thread_name = name;
        (void)progress.send(
            {quillhaven::state::task::ListingEvent::Status{id, {quillhaven::state::task::ListingState::Listed{1, 2}}}});
        return quillhaven::state::task::BackgroundTaskOutcome{quillhaven::state::task::BackgroundTaskResult{
            quillhaven::state::task::BackgroundTaskResult::DirectoryIngested{
                id, quillhaven::state::task::SourceId{8}, {}}}};
      };
  auto task = start_read_directory(handles, quillhaven::state::task::WorkspaceId{5}, nullptr, read);
  // A reference into the task, which must stay alive until the progress receiver is drained at the
  // end.
  auto& kind = std::get<quillhaven::state::task::BackgroundTaskKind::ReadingReplayDirectory>(task.kind.value);
  EXPECT_EQ(kind.workspace, quillhaven::state::task::WorkspaceId{5});

  std::vector<quillhaven::state::task::BackgroundTaskOutcome> outcomes;
  // Bounds the polling, so a thread that never ends fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    // One drain may bring the outcome and SenderGone together or apart, so outcomes are gathered
    // across rounds.
    for (auto& message : task.receiver->drain(gui)) {
      if (std::holds_alternative<quillhaven::util::ui_channel::SenderGone>(message))
        ended = true;
      else
        outcomes.push_back(std::move(std::get<0>(message)));
    }
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(thread_name, "read-directory");
  // Exactly the outcome the lambda returned; source 8 below shows that it arrived unchanged.
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_EQ(std::get<quillhaven::state::task::BackgroundTaskResult::DirectoryIngested>(outcomes[0]->value).source,
            quillhaven::state::task::SourceId{8});
  // Progress has its own queue, so the status sent during the read is still waiting here. It is
  // the only message: no Found comes before it.
  const auto progress = kind.progress.drain(gui);
  ASSERT_EQ(progress.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<quillhaven::state::task::ListingEvent::Status>(std::get<0>(progress[0]).value));
}

}  // namespace
