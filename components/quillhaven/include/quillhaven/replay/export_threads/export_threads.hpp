#pragma once
// The renderer window's background work: its playback loop, single video exports to a file or to the
// clipboard, and the replay list's batch exports. The threads tell the user the outcome through toasts.

#include "krev_minimap_renderer/video/video_renderer.hpp"
#include "qh_platform/clipboard.hpp"
#include "quillhaven/app/clipboard/clipboard_handoff.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/util/threads/shared.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quillhaven::replay::export_threads {

using Toasts = util::threads::Shared<std::vector<state::tab_state::Toast>>;
// A single export's progress, shown by its renderer window while present.
using ExportProgress = krev_minimap_renderer::video::VideoProgress;
using SharedExportProgress = util::threads::Shared<std::optional<ExportProgress>>;
using BusyFlag = std::shared_ptr<std::atomic<bool>>;

// Renders the captured replay with the captured options into an MP4 file at the given path, updating the
// export progress; the error is its display text.
using VideoExporter = std::function<std::expected<void, std::string>(const std::filesystem::path& output)>;

// What a batch export did.
struct BatchOutcome {
  std::uint64_t succeeded = 0;
  std::uint64_t failed_count = 0;
  std::vector<std::filesystem::path> saved_paths;  // in the order the export returns them
};
// Renders the captured replay list into the folder, filling the batch progress.
using BatchExporter = std::function<BatchOutcome(
    const std::filesystem::path& folder, const util::threads::Shared<state::task::BatchExportProgress>& progress)>;

// Makes a new private folder in the user's temporary folder; the error is the system's text.
using TempFolderMaker = std::function<std::expected<std::filesystem::path, std::string>()>;
// mkdtemp in the temporary folder: mode 0700, a random name, never an existing path or link.
[[nodiscard]] std::expected<std::filesystem::path, std::string> make_private_temp_folder();

// Puts files on the clipboard as one list (text/uri-list: "file://" addresses, CRLF after each). GUI thread.
void set_clipboard_files(qh_platform::Clipboard& clipboard, std::span<const std::filesystem::path> files);
using app::clipboard::file_uri_list;
// What the export threads hold of the clipboard: the request is applied on the GUI thread.
using ClipboardHandle = std::shared_ptr<app::clipboard::ClipboardPort>;

// "replay-playback": hands what the window captured, unchanged and in order, to the playback loop.
template <class Run, class... Captured>
void replay_playback_thread(Run run, Captured... captured) {
  std::invoke(std::move(run), std::move(captured)...);
}
template <class Run, class... Captured>
void start_replay_playback(Run run, Captured... captured) {
  util::threads::spawn_named_thread("replay-playback",
                                    [run = std::move(run), ... captured = std::move(captured)]() mutable {
                                      replay_playback_thread(std::move(run), std::move(captured)...);
                                    });
}

struct SingleExportJob {
  VideoExporter export_video;
  Toasts toasts;
  SharedExportProgress progress;
  BusyFlag busy;
};

// "video-export": to the file the user chose.
void video_export_thread(SingleExportJob job, std::filesystem::path output_path);
// "video-export-images": to a new temporary folder, then onto the clipboard. `video_name` is the replay's
// name followed by ".mp4", reduced here to one file name. The success toast comes once the GUI thread has
// put the file on the clipboard; when it cannot, the video stays in its folder and the log says where.
void video_export_images_thread(SingleExportJob job, std::string video_name, ClipboardHandle clipboard,
                                TempFolderMaker make_temp_folder = make_private_temp_folder);

// What a renderer window's export start does after it cleared the progress: sets the busy flag and
// starts the thread, releasing its handle.
void start_video_export(SingleExportJob job, std::filesystem::path output_path);
void start_video_export_to_clipboard(SingleExportJob job, std::string video_name, ClipboardHandle clipboard);

struct BatchExportJob {
  BatchExporter export_batch;
  Toasts toasts;
  util::threads::Shared<state::task::BatchExportProgress> progress;
  util::ui_channel::UiSender<state::task::BackgroundTaskOutcome> result;
};

// "batch-video-export" and "batch-video-clipboard"; each ends its task with NoReceiver. The clipboard
// batch's count toast waits for the clipboard as the single export's does.
void batch_video_export_thread(BatchExportJob job, std::filesystem::path folder);
void batch_video_clipboard_thread(BatchExportJob job, ClipboardHandle clipboard,
                                  TempFolderMaker make_temp_folder = make_private_temp_folder);

// Start a batch of `replay_count` replays and give its BatchRender task for the task list.
state::task::BackgroundTask spawn_batch_video_export(std::uint64_t replay_count, BatchExporter export_batch,
                                                     Toasts toasts, std::filesystem::path folder);
state::task::BackgroundTask spawn_batch_video_clipboard(std::uint64_t replay_count, BatchExporter export_batch,
                                                        Toasts toasts, ClipboardHandle clipboard);

}  // namespace quillhaven::replay::export_threads
