#pragma once
// A renderer window's video export as the user sees it: the save and copy buttons, the request they build,
// the notice that parks a request when no GPU encoder exists, the progress panel while the export runs, and
// the export section of the display settings panel.

#include "quillhaven/app/clipboard/clipboard_handoff.hpp"
#include "quillhaven/replay/video_export/settings_helpers.hpp"
#include "quillhaven/replay/video_export/single.hpp"
#include "quillhaven/replay/view/map_view.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::replay::view {

// A save request waiting for the user's answer to the GPU encoder notice.
struct PendingExport {
  video_export::VideoExportRequest request;
  bool dont_show_again = false;  // the notice's check box
  // What was made ready for it while the save dialog was open; dropped with a cancelled notice.
  std::shared_ptr<video_export::ExportPreparation> prepared;
};

}  // namespace quillhaven::replay::view

namespace quillhaven::replay::view {

using video_export::EncoderStatus;
using video_export::VideoCodec;
using video_export::VideoExportRequest;

// What the export reaches outside the window. An empty picker disables the save button.
struct VideoExportPorts {
  // Asks the user where to save, proposing `proposed_name` with the "MP4 Video" filter; the answer runs on
  // the GUI thread on a later frame, never for a cancel.
  using SaveAnswer = std::function<void(const std::filesystem::path&)>;
  std::function<void(std::string proposed_name, SaveAnswer answer)> pick_save_path;
  // Where a copy export puts its file list; none copies nothing.
  std::shared_ptr<app::clipboard::ClipboardPort> clipboard;
  // The status the save button and the export section use; empty: the program's probe, made once.
  std::function<std::shared_ptr<const EncoderStatus>()> cached_status;
  // A fresh probe for every copy click; empty: the machine's encoders.
  std::function<EncoderStatus()> probe;
  // The icons, fonts and map an export draws with; empty: read from the build's own files.
  video_export::ExportAssetSource assets;
  // Starts the export thread with what was prepared for it (or none); empty: `video_export::start_video_export`.
  std::function<void(const VideoExportRequest&, std::shared_ptr<const video_export::ExportSource>,
                     const video_export::ExportWindowCells&, std::shared_ptr<video_export::ExportPreparation>)>
      start;
  // Starts making the export ready while the save dialog is open; empty: `video_export::ExportPreparation::start`.
  std::function<std::shared_ptr<video_export::ExportPreparation>(std::shared_ptr<const video_export::ExportSource>,
                                                                 const VideoExportRequest&)>
      prepare;
};

// The status the port gives, else the program's one probe.
[[nodiscard]] std::shared_ptr<const EncoderStatus> cached_encoder_status(const VideoExportPorts& ports);

// What the progress panel shows: nothing started yet has no text.
struct ProgressView {
  float fraction = 0.0F;
  std::optional<std::string> text;  // "Encoding (350/1200)"
};
[[nodiscard]] ProgressView progress_view(const std::optional<video_export::ExportProgress>& progress);

// The panel's body: exactly 300 wide, a spinner row without text, else a bar with the text on it.
void show_export_progress(float fraction, const std::optional<std::string>& text);
void preparing_export_row();

// The floating progress area at the top centre of the window while `export_running` is set.
void export_progress_step(MapFrame& frame);

// The notice's title in English; what is shown comes from the catalogue.
inline constexpr std::string_view kGpuNoticeTitle = "GPU Video Encoder Unavailable";

// The notice's body; sets `confirmed` and `closed` from its buttons.
void gpu_notice_body(view::PendingExport& pending, bool& confirmed, bool& closed);

// While a request is parked: the notice window; on close the request leaves the slot and is started (Ok) or
// dropped (Cancel).
void gpu_encoder_notice_step(MapFrame& frame, const VideoExportPorts& ports);

// The codec that Auto stands for, as the video renderer chooses it: GPU H.265 or H.264 (unless the CPU is
// preferred), then CPU AV1 or H.264; H.264 when nothing is available.
[[nodiscard]] VideoCodec resolve_auto(const EncoderStatus& status, bool prefer_cpu);
[[nodiscard]] bool should_use_cpu_encoder(bool prefer_cpu, std::optional<VideoCodec> codec,
                                          const EncoderStatus& status);
// True when the status lists no codec as available on the GPU.
[[nodiscard]] bool no_gpu_codec(const EncoderStatus& status);

// A shareable range look-up over a copy of the window's per-ship range overrides.
[[nodiscard]] std::shared_ptr<const krev_minimap_renderer::RangeFilter> range_lookup(
    std::map<std::uint32_t, window::SelfRanges> overrides);

// The window's replay as the export takes it.
[[nodiscard]] std::shared_ptr<const video_export::ExportSource> export_source(const window::PlaybackSource& source,
                                                                              video_export::ExportAssetSource assets);

// The proposed file name: the replay's name made one file name, then ".mp4".
[[nodiscard]] std::string proposed_video_name(std::string_view replay_name);

// Whether the save and copy buttons show: only for a window playing its own replay.
[[nodiscard]] bool export_cells_visible(const window::ReplayRendererWindow& window);
// Whether they are usable: no export running and none parked.
[[nodiscard]] bool export_cells_enabled(const window::ReplayRendererWindow& window);

// The window's handles that an export started from it reads and reports into; they stay valid after the
// window closes.
struct ExportHandles {
  std::shared_ptr<const window::PlaybackSource> source;
  util::threads::Shared<std::vector<state::tab_state::Toast>> toasts;
  window::Flag export_running;
  util::threads::Shared<std::optional<video_export::ExportProgress>> export_progress;
  util::threads::Shared<std::shared_ptr<view::PendingExport>> pending_export;
  window::Flag prefer_cpu_encoder;
  util::threads::Shared<std::optional<VideoCodec>> video_codec;
  window::Flag include_pre_battle;
  util::threads::Shared<std::optional<double>> speed_multiplier;
  window::Flag suppress_gpu_encoder_warning;
};
[[nodiscard]] ExportHandles export_handles(const window::ReplayRendererWindow& window);

// The display options an export draws with: the window's, with its per-ship range overrides (when there are
// any) as the range look-up and ship details on.
[[nodiscard]] krev_minimap_renderer::MinimapOptions export_display_options(
    const window::ReplayRendererWindow& window, krev_minimap_renderer::MinimapOptions display);

// The request of a click, from the display options and the window's export settings.
[[nodiscard]] VideoExportRequest build_export_request(
    const ExportHandles& window, krev_minimap_renderer::MinimapOptions display,
    std::variant<VideoExportRequest::File, VideoExportRequest::Clipboard> target, const EncoderStatus& status);

// The save click, when the dialog opens: the window's replay made ready for its export on a thread of its own
// (assets and encoder), with the request as it stands now; none without a replay or a thread.
[[nodiscard]] std::shared_ptr<video_export::ExportPreparation> prepare_window_export(
    const ExportHandles& window, krev_minimap_renderer::MinimapOptions display, const VideoExportPorts& ports);

// The save click after the user chose `path`: parks the request when no GPU encoder exists and the notice is
// not suppressed, else starts the export, with what `prepared` made for it.
void save_video_to(const ExportHandles& window, krev_minimap_renderer::MinimapOptions display,
                   const std::filesystem::path& path, const VideoExportPorts& ports,
                   std::shared_ptr<video_export::ExportPreparation> prepared = nullptr);
// The copy click: probes afresh and starts at once.
void copy_video_to_clipboard(const ExportHandles& window, krev_minimap_renderer::MinimapOptions display,
                             const VideoExportPorts& ports);
// Starts the export of the window's replay (the prepared one's, when there is one); nothing without one.
void start_window_export(const VideoExportRequest& request, const ExportHandles& window, const VideoExportPorts& ports,
                         std::shared_ptr<video_export::ExportPreparation> prepared = nullptr);

// Cells 14 and 15 of the playback controls row: the save and copy buttons, drawn on the current line.
void export_cells(MapFrame& frame, const VideoExportPorts& ports);

// "H.264 (AVC)", "H.265 (HEVC)", "AV1".
[[nodiscard]] std::string_view codec_display_name(VideoCodec codec);

// The codec entries; true when a click changed `choice` (none = Auto).
bool codec_choice_list(VideoCodec resolved_auto, std::optional<VideoCodec>& choice, const EncoderStatus& status);
// The speed entries; true when a click changed `speed` (none = Fit to Length).
bool speed_choice_list(std::optional<double>& speed);

// The last section of the display settings panel; writes straight into the shared values.
void export_settings_section(std::atomic<bool>& prefer_cpu, std::atomic<bool>& include_pre_battle,
                             util::threads::Locked<std::optional<VideoCodec>>& codec,
                             util::threads::Locked<std::optional<double>>& speed, const EncoderStatus& status);
// The same on a window's own values with the cached encoder status.
void export_settings_section(window::ReplayRendererWindow& window, const VideoExportPorts& ports);

}  // namespace quillhaven::replay::view
