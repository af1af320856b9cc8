#pragma once
// Many replays exported one after another, into a folder or onto the clipboard, with the progress that the
// status line shows and a notification at the end.

#include "qh_platform/clipboard.hpp"
#include "quillhaven/replay/video_export/job.hpp"
#include "quillhaven/replay/video_export/pipeline.hpp"
#include "quillhaven/state/render_options/render_options.hpp"
#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace quillhaven::replay::video_export {

// The export one replay goes through; export_replay_video unless a test replaces it.
using ExportVideoFn = std::function<std::expected<void, krev_core::ErrorReport>(const ExportReplayVideo&)>;

using state::task::BatchExportProgress;
using BatchExportOutcome = export_threads::BatchOutcome;

// What a batch needs besides its replays, captured on the GUI thread when it starts.
struct BatchExportSettings {
  std::optional<double> speed_multiplier;  // none: fit to length
  bool prefer_cpu_encoder = false;
  bool include_pre_battle = false;
  std::optional<VideoCodec> video_codec;  // none: automatic
  ResolveBuild game_data_session;
  MinimapOptions render_options;
  ExportAssetSource asset_cache;
  export_threads::Toasts toasts;
  util::ui_channel::GuiHandle repaint_context;
  export_threads::ClipboardHandle clipboard;                           // the clipboard batch's
  std::shared_ptr<const krev_minimap_renderer::LabelProvider> labels;  // none: the program's translations
  ExportVideoFn export_video = export_replay_video;
};

// The settings from the saved render options, the display options converted with replay::export_render_options.
[[nodiscard]] BatchExportSettings batch_export_settings(const state::render_options::SavedRenderOptions& saved,
                                                        ResolveBuild game_data_session, ExportAssetSource asset_cache,
                                                        export_threads::Toasts toasts,
                                                        util::ui_channel::GuiHandle repaint_context,
                                                        export_threads::ClipboardHandle clipboard);

// The frames a replay of `duration` seconds is expected to give before its export reports its own total.
[[nodiscard]] std::uint64_t expected_frames(float duration);

// Tries every replay in list order on the calling thread; a replay that cannot be prepared or exported counts
// as failed and the batch goes on. Each video is named after its job's output name, as one file name inside
// `output_dir`.
[[nodiscard]] BatchExportOutcome run_batch_video_export(const std::filesystem::path& output_dir,
                                                        const std::vector<std::filesystem::path>& replays,
                                                        const BatchExportSettings& settings,
                                                        const util::threads::Shared<BatchExportProgress>& progress);

// One report of a replay's export in the batch progress: its frames done and, once known, its real frame
// total; while the container is written the replay's share is full.
void take_export_progress(BatchExportProgress& progress, const ExportProgress& shown);

// Until `stop` is set: every 50 ms (after each `pause`, when one is given) copies the replay's encoder progress
// into the batch progress (its frames done and, once known, the real frame total) and asks for a repaint.
void forward_export_progress(const std::atomic<bool>& stop, const SharedExportProgress& export_progress,
                             const util::threads::Shared<BatchExportProgress>& progress,
                             const util::ui_channel::GuiHandle& repaint_context,
                             const std::function<void()>& pause = {});

// Start "batch-video-export" / "batch-video-clipboard" and give the batch-render task for the task list; the
// task ends when the thread's batch-finished message arrives.
[[nodiscard]] state::task::BackgroundTask spawn_batch_video_export(std::vector<std::filesystem::path> replays,
                                                                   std::filesystem::path output_dir,
                                                                   BatchExportSettings settings);
[[nodiscard]] state::task::BackgroundTask spawn_batch_video_clipboard(std::vector<std::filesystem::path> replays,
                                                                      BatchExportSettings settings);

}  // namespace quillhaven::replay::video_export
