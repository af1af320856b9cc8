/*
 * Runs the two background stages of opening a replay folder: scanning it for replays, then reading
 * them into the listing. Both stages push partial news through a progress queue and hand one final
 * outcome to a result guard. The scan lists files, announces them, and passes them to an injected
 * run function. The read starts its own named thread and returns a task holding the receiving ends
 * of both channels.
 */
#include "quillhaven/task/directory_scan/directory_scan.hpp"

#include "quillhaven/state/task/result_guard.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <algorithm>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

namespace quillhaven::task::directory_scan {

// hardware_concurrency may return 0 when the count is unknown; the max turns that into one worker,
// while a reported 8 stays 8.
std::size_t scan_worker_count() { return std::max(1U, std::thread::hardware_concurrency()); }

void scan_directory_thread(std::shared_ptr<const data::game_data::LoadedGameData> game_data,
                           const std::filesystem::path& directory, const ListingProgress& progress,
                           const TaskSender& sender, state::task::WorkspaceId workspace, const RunDirectoryScan& run) {
  state::task::ResultGuard guard(sender, "scanning the replay directory");
  // The paths are announced before any header is read, so the listing can show the files while run
  // is still working. The same vector goes on to run, which keeps both views of the folder
  // identical.
  const auto replays = find_replay_files(directory);
  (void)progress.send(
      state::task::ListingEvent{state::task::ListingEvent::Found{workspace, {replays.begin(), replays.end()}}});
  auto result = run(directory, replays, std::move(game_data), progress, workspace, scan_worker_count());
  guard.send(state::task::BackgroundTaskResult{
      state::task::BackgroundTaskResult::DirectoryScanned{workspace, std::move(result)}});
}

directory_scan::ScanDirectoryBody scan_directory_body(RunDirectoryScan run) {
  return [run = std::move(run)](quillhaven_config::db::DbPool,
                                std::shared_ptr<const data::game_data::LoadedGameData> game_data,
                                std::shared_ptr<quillhaven_config::tables::Runtime>, util::ui_channel::GuiHandle gui,
                                std::filesystem::path directory, state::task::WorkspaceId workspace, TaskSender sender,
                                util::ui_channel::QueueHandle<state::task::ListingEvent> progress_queue,
                                std::chrono::milliseconds period) {
    // Built inside the body and passed on by reference, which works because scan_directory_thread
    // finishes its work before this scope ends.
    const ListingProgress progress(std::move(progress_queue), std::move(gui), period);
    scan_directory_thread(std::move(game_data), directory, progress, sender, workspace, run);
  };
}

void read_directory_thread(const directory_scan::ScanDirectoryHandles& handles, const ListingProgress& progress,
                           const TaskSender& sender, state::task::WorkspaceId workspace,
                           std::shared_ptr<const ReplaySourceDescription> source, const ReadReplayDirectory& read) {
  state::task::ResultGuard guard(sender, "reading the replay directory");
  guard.send(read(handles.game_data, handles.db_pool, handles.runtime, workspace, std::move(source), progress));
}

state::task::BackgroundTask start_read_directory(const directory_scan::ScanDirectoryHandles& handles,
                                                 state::task::WorkspaceId workspace,
                                                 std::shared_ptr<const ReplaySourceDescription> source,
                                                 ReadReplayDirectory read) {
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  util::ui_channel::UiReceiver<state::task::ListingEvent> progress(
      std::make_shared<util::ui_channel::UiQueue<state::task::ListingEvent>>());
  // The sender shares the queue owned by the receiver above. It has to be made before that
  // receiver is moved into the returned task.
  ListingProgress progress_sender(progress.queue(), handles.gui, directory_scan::SCAN_PROGRESS_PERIOD);

  // The handle is dropped here: the read runs on its own and is never joined.
  util::threads::spawn_named_thread(
      "read-directory", [handles, workspace, source = std::move(source), read = std::move(read),
                         sender = std::move(sender), progress_sender = std::move(progress_sender)]() mutable {
        // The lambda is mutable because source is moved out of its capture, so it can serve one
        // run only. The handles were captured by value and don't depend on the caller's reference
        // staying alive.
        read_directory_thread(handles, progress_sender, sender, workspace, std::move(source), read);
      });

  return state::task::BackgroundTask{
      state::task::BackgroundTaskKind{
          state::task::BackgroundTaskKind::ReadingReplayDirectory{std::move(progress), workspace}},
      std::move(receiver)};
}

}  // namespace quillhaven::task::directory_scan
