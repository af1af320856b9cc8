/*
 * Starts a directory scan on its own named thread and hands back, at once, the task object the UI
 * follows it by. Two channels link the sides: one carries the final outcome, the other a stream of
 * listing events. The scan itself is the body passed in, which gets both sending ends.
 */
#include "quillhaven/task/directory_scan/scan_directory.hpp"

#include "quillhaven/util/threads/thread.hpp"

#include <utility>

namespace quillhaven::task::directory_scan {

state::task::BackgroundTask start_scan_directory(const ScanDirectoryHandles& handles,
                                                 state::task::WorkspaceId workspace, std::filesystem::path directory,
                                                 ScanDirectoryBody body) {
  // The outcome sender moves into the thread and its receiver into the returned task.
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  // The receiver stays on this side; the thread gets only the queue behind it, through
  // progress.queue().
  util::ui_channel::UiReceiver<state::task::ListingEvent> progress(
      std::make_shared<util::ui_channel::UiQueue<state::task::ListingEvent>>());

  // The handle is dropped here: the scan runs on its own and is never joined.
  util::threads::spawn_named_thread("scan-directory", [handles, workspace, directory = std::move(directory),
                                                       body = std::move(body), sender = std::move(sender),
                                                       progress_queue = progress.queue()]() mutable {
    body(std::move(handles.db_pool), std::move(handles.game_data), std::move(handles.runtime), std::move(handles.gui),
         std::move(directory), workspace, std::move(sender), std::move(progress_queue), SCAN_PROGRESS_PERIOD);
  });

  return state::task::BackgroundTask{state::task::BackgroundTaskKind{state::task::BackgroundTaskKind::ScanningDirectory{
                                         std::move(progress), workspace}},
                                     std::move(receiver)};
}

}  // namespace quillhaven::task::directory_scan
