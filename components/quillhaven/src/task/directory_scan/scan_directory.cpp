#include "quillhaven/task/directory_scan/scan_directory.hpp"

#include "quillhaven/util/threads/thread.hpp"

#include <utility>

namespace quillhaven::boot {

task::BackgroundTask start_scan_directory(const ScanDirectoryHandles& handles, task::WorkspaceId workspace,
                                          std::filesystem::path directory, ScanDirectoryBody body) {
  auto [sender, receiver] = ui_channel::ui_channel<task::BackgroundTaskOutcome>();
  ui_channel::UiReceiver<task::ListingEvent> progress(std::make_shared<ui_channel::UiQueue<task::ListingEvent>>());

  // The handle is dropped here: the scan runs on its own and is never joined.
  util::spawn_named_thread("scan-directory", [handles, workspace, directory = std::move(directory),
                                              body = std::move(body), sender = std::move(sender),
                                              progress_queue = progress.queue()]() mutable {
    body(std::move(handles.db_pool), std::move(handles.game_data), std::move(handles.runtime), std::move(handles.gui),
         std::move(directory), workspace, std::move(sender), std::move(progress_queue), SCAN_PROGRESS_PERIOD);
  });

  return task::BackgroundTask{
      task::BackgroundTaskKind{task::BackgroundTaskKind::ScanningDirectory{std::move(progress), workspace}},
      std::move(receiver)};
}

}  // namespace quillhaven::boot
