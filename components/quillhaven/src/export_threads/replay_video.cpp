/*
 * Packs a video request into a function that needs only an output path, renders the replay there
 * and reports progress through a shared slot.
 */
#include "quillhaven/export_threads/replay_video.hpp"

#include "krev_replays/replay_file.hpp"

namespace quillhaven::export_threads {

VideoExporter replay_video_exporter(ReplayVideoRequest request, SharedExportProgress progress) {
  // Held by shared pointer so that copies of the exporter share one unchanging request and keep it
  // alive.
  auto shared = std::make_shared<const ReplayVideoRequest>(std::move(request));
  return [shared, progress = std::move(progress)](
             const std::filesystem::path& output) -> std::expected<void, std::string> {
    // Copied for each call, since the path and callback are set per export and the shared request
    // is const.
    krev_minimap_renderer::video_export::ExportSettings settings = shared->settings;
    settings.output_path = output.string();
    settings.progress = [progress](krev_minimap_renderer::video::VideoProgress step) {
      // Each step replaces the one before, so a reader sees only the latest.
      progress->with([&](std::optional<ExportProgress>& shown) { shown = step; });
    };
    const krev_minimap_renderer::video_export::ExportInputs inputs{*shared->replay, shared->game_params,
                                                                    shared->constants.get(), shared->vfs};
    auto exported = krev_minimap_renderer::video_export::export_replay(inputs, settings);
    if (!exported) return std::unexpected(exported.error().to_string());
    return {};
  };
}

}  // namespace quillhaven::export_threads
