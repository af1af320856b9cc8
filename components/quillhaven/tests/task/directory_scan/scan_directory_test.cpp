#include "quillhaven/task/directory_scan/scan_directory.hpp"

#include "../../support/fake_gui.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace quillhaven;
using namespace std::chrono_literals;

// One call of the scan body as its own thread saw it. The values are only stored there and are
// checked later on the test thread.
struct SeenByBody {
  std::string thread_name;
  std::thread::id thread;
  std::filesystem::path directory;
  quillhaven::state::task::WorkspaceId workspace;
  std::chrono::milliseconds period{};
  // True when the pool path, the runtime and the GUI handle that reached the body match the ones
  // the test put into the handles.
  bool handles_passed = false;
};

// Drains a task's result channel until its job has ended (its sender is gone).
std::vector<quillhaven::state::task::BackgroundTaskOutcome> wait_for_outcomes(
    quillhaven::state::task::BackgroundTask& task, const quillhaven::util::ui_channel::GuiHandle& gui) {
  std::vector<quillhaven::state::task::BackgroundTaskOutcome> outcomes;
  // Bounds the polling, so a scan that never ends fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    for (auto& message : task.receiver->drain(gui)) {
      // The end marker is the only normal way out. Outcomes drained before it, even in the same
      // batch, are already in the vector.
      if (std::holds_alternative<quillhaven::util::ui_channel::SenderGone>(message)) return outcomes;
      outcomes.push_back(std::move(std::get<0>(message)));
    }
    std::this_thread::sleep_for(1ms);
  }
  ADD_FAILURE() << "the scan did not end";
  return outcomes;
}

TEST(StartScanDirectory, TwoScansRunOnTheirOwnThreadsChannelsAndProgressRecords) {
  krev_core::TempDir dir;
  auto pool = quillhaven_config::db::DbPool::connect(dir.path() / "quillhaven.db", {});
  ASSERT_TRUE(pool);
  auto runtime = quillhaven_config::tables::Runtime::current_thread();
  auto gui = qh_test::make_fake_gui();
  const quillhaven::task::directory_scan::ScanDirectoryHandles handles{*pool, nullptr, runtime, gui};

  // Guards the map, which both scan threads write and the test thread reads at the end.
  std::mutex mutex;
  std::condition_variable both_started;
  std::map<std::uint64_t, SeenByBody> seen;
  quillhaven::task::directory_scan::ScanDirectoryBody body =
      [&](quillhaven_config::db::DbPool db_pool, std::shared_ptr<const quillhaven::data::game_data::LoadedGameData>,
          std::shared_ptr<quillhaven_config::tables::Runtime> rt, quillhaven::util::ui_channel::GuiHandle repaint,
          std::filesystem::path directory, quillhaven::state::task::WorkspaceId workspace,
          quillhaven::util::ui_channel::UiSender<quillhaven::state::task::BackgroundTaskOutcome> sender,
          quillhaven::util::ui_channel::QueueHandle<quillhaven::state::task::ListingEvent> progress_queue,
          std::chrono::milliseconds period) {
        // Linux thread names take at most 16 bytes with the terminator, so this buffer cannot cut
        // the name short.
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        {
          // Each scan waits for the other, so both are seen running at once.
          std::unique_lock lock(mutex);
          // Keyed by workspace id, so the two scans fill entries 3 and 4 whichever starts first.
          seen[workspace.value()] = {name,      std::this_thread::get_id(),
                                     directory, workspace,
                                     period,    db_pool.path() == pool->path() && rt == runtime && repaint == gui};
          both_started.notify_all();
          // Waiting gives up the mutex, which lets the other scan add its entry. The limit of 10 s
          // is below the 20 s of the outcome loop, so a lone scan still ends in time to be
          // reported.
          both_started.wait_for(lock, 10s, [&] { return seen.size() == 2; });
        }
        quillhaven::util::ui_channel::UiProgressSender<quillhaven::state::task::ListingEvent> progress(progress_queue,
                                                                                                       repaint, period);
        (void)progress.send({quillhaven::state::task::ListingEvent::Status{
            workspace, {quillhaven::state::task::ListingState::Progress{1, workspace.value()}}}});
        // The total carries the workspace id, not a file count: workspace 3 must come back with
        // total 3, so a swapped result shows up.
        auto result = std::make_unique<quillhaven::state::task::DirectoryScanResult>();
        result->total = workspace.value();
        (void)sender.send(quillhaven::state::task::BackgroundTaskResult{
            quillhaven::state::task::BackgroundTaskResult::DirectoryScanned{workspace, std::move(result)}});
      };

  // Both scans are started before either is waited for, because each body waits for the other one.
  std::vector<quillhaven::state::task::BackgroundTask> tasks;
  tasks.push_back(quillhaven::task::directory_scan::start_scan_directory(
      handles, quillhaven::state::task::WorkspaceId(3), "/replays/a", body));
  tasks.push_back(quillhaven::task::directory_scan::start_scan_directory(
      handles, quillhaven::state::task::WorkspaceId(4), "/replays/b", body));

  for (auto& t : tasks) {
    // The kind stored in the task holds the workspace id and the progress receiver that belong to
    // this scan.
    auto& kind = std::get<quillhaven::state::task::BackgroundTaskKind::ScanningDirectory>(t.kind.value);
    const std::uint64_t id = kind.workspace.value();
    SCOPED_TRACE(id);
    auto outcomes = wait_for_outcomes(t, gui);
    ASSERT_EQ(outcomes.size(), 1U);
    ASSERT_TRUE(outcomes[0]);
    auto& scanned = std::get<quillhaven::state::task::BackgroundTaskResult::DirectoryScanned>(outcomes[0]->value);
    EXPECT_EQ(scanned.workspace.value(), id);
    EXPECT_EQ(scanned.result->total, id);

    // The body sends its progress before its result, so the event is already queued once the
    // outcomes are in.
    auto progress = kind.progress.drain(gui);
    ASSERT_EQ(progress.size(), 1U) << "each scan's progress goes to its own task";
    auto& status = std::get<quillhaven::state::task::ListingEvent::Status>(std::get<0>(progress[0]).value);
    EXPECT_EQ(status.workspace.value(), id);
    EXPECT_EQ(std::get<quillhaven::state::task::ListingState::Progress>(status.state.value).total, id);
  }

  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 2U);
  // The size check above ensures that both keys exist. Otherwise operator[] would add an empty
  // entry and compare that.
  EXPECT_NE(seen[3].thread, seen[4].thread);
  for (auto& [id, s] : seen) {
    EXPECT_EQ(s.thread_name, "scan-directory");
    // The body receives the period as an argument, so this checks the value that
    // start_scan_directory passes on.
    EXPECT_EQ(s.period, 250ms);
    EXPECT_TRUE(s.handles_passed);
  }
  EXPECT_EQ(seen[3].directory, "/replays/a");
  EXPECT_EQ(seen[4].directory, "/replays/b");
}

}  // namespace
