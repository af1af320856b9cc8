#pragma once
// A single replay's video export through the minimap renderer's export job, as the export threads run it.

#include "dovuzeruro/data/vfs.hpp"
#include "krev_minimap_renderer/export/replay_export.hpp"
#include "quillhaven/export_threads/export_threads.hpp"

#include <memory>

namespace krev_replays {
struct ReplayFile;
}

namespace quillhaven::export_threads {

struct ReplayVideoRequest {
  std::shared_ptr<const krev_replays::ReplayFile> replay;
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> game_params;
  std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;  // none: the built-in tables
  dovuzeruro::data::BuildVfs vfs;
  krev_minimap_renderer::video_export::ExportSettings settings;  // its output path and progress are set per run
};

// Renders the request into the MP4 file it is given, keeping the window's export progress up to date; the
// error is the export's message chain.
VideoExporter replay_video_exporter(ReplayVideoRequest request, SharedExportProgress progress);

}  // namespace quillhaven::export_threads
