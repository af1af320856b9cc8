#include "quillhaven/task/directory_scan/directory_scan.hpp"

#include "quillhaven/state/task/result_guard.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <algorithm>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

namespace quillhaven::directory_scan {

std::size_t scan_worker_count() { return std::max(1U, std::thread::hardware_concurrency()); }

void scan_directory_thread(std::shared_ptr<const tab_state::LoadedGameData> game_data,
                           const std::filesystem::path& directory, const ListingProgress& progress,
                           const TaskSender& sender, task::WorkspaceId workspace, const RunDirectoryScan& run) {
  task::ResultGuard guard(sender, "scanning the replay directory");
  const auto replays = find_replay_files(directory);
  (void)progress.send(task::ListingEvent{task::ListingEvent::Found{workspace, {replays.begin(), replays.end()}}});
  auto result = run(directory, replays, std::move(game_data), progress, workspace, scan_worker_count());
  guard.send(task::BackgroundTaskResult{task::BackgroundTaskResult::DirectoryScanned{workspace, std::move(result)}});
}

boot::ScanDirectoryBody scan_directory_body(RunDirectoryScan run) {
  return [run = std::move(run)](
             quillhaven_config::db::DbPool, std::shared_ptr<const tab_state::LoadedGameData> game_data,
             std::shared_ptr<quillhaven_config::tables::Runtime>, ui_channel::GuiHandle gui,
             std::filesystem::path directory, task::WorkspaceId workspace, TaskSender sender,
             ui_channel::QueueHandle<task::ListingEvent> progress_queue, std::chrono::milliseconds period) {
    const ListingProgress progress(std::move(progress_queue), std::move(gui), period);
    scan_directory_thread(std::move(game_data), directory, progress, sender, workspace, run);
  };
}

void read_directory_thread(const boot::ScanDirectoryHandles& handles, const ListingProgress& progress,
                           const TaskSender& sender, task::WorkspaceId workspace,
                           std::shared_ptr<const ReplaySourceDescription> source, const ReadReplayDirectory& read) {
  task::ResultGuard guard(sender, "reading the replay directory");
  guard.send(read(handles.game_data, handles.db_pool, handles.runtime, workspace, std::move(source), progress));
}

task::BackgroundTask start_read_directory(const boot::ScanDirectoryHandles& handles, task::WorkspaceId workspace,
                                          std::shared_ptr<const ReplaySourceDescription> source,
                                          ReadReplayDirectory read) {
  auto [sender, receiver] = ui_channel::ui_channel<task::BackgroundTaskOutcome>();
  ui_channel::UiReceiver<task::ListingEvent> progress(std::make_shared<ui_channel::UiQueue<task::ListingEvent>>());
  ListingProgress progress_sender(progress.queue(), handles.gui, boot::SCAN_PROGRESS_PERIOD);

  // The handle is dropped here: the read runs on its own and is never joined.
  util::spawn_named_thread(
      "read-directory", [handles, workspace, source = std::move(source), read = std::move(read),
                         sender = std::move(sender), progress_sender = std::move(progress_sender)]() mutable {
        read_directory_thread(handles, progress_sender, sender, workspace, std::move(source), read);
      });

  return task::BackgroundTask{
      task::BackgroundTaskKind{task::BackgroundTaskKind::ReadingReplayDirectory{std::move(progress), workspace}},
      std::move(receiver)};
}

}  // namespace quillhaven::directory_scan
