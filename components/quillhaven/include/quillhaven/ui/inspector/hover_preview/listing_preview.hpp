#pragma once
// The replay listing's hover preview as the program draws it: the listing's request becomes a look-up in the
// preview cache (starting the background bake after the pointer rested), and the shown frame of a baked
// preview is painted with the GUI's painter over textures of its map and icons, uploaded once per map.

#include "qh_collab_ui/draw_commands/imgui_painter.hpp"
#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/replay/video_export/pipeline.hpp"
#include "quillhaven/state/listing/preview_status.hpp"
#include "quillhaven/ui/inspector/hover_preview/replay_preview.hpp"
#include "quillhaven/ui/inspector/listing/listing_view.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace quillhaven::data::game_data {
struct SharedBuild;
}
namespace quillhaven::data::game_data {
struct GameDataRegistry;
}

namespace quillhaven::ui::inspector::hover_preview {

// What previews are made and drawn with; taken from the loaded game data at each request.
struct PreviewSources {
  std::shared_ptr<const hover_preview::PreviewGameData> game_data;
  // Maps with their canvas fonts and icons, asked on the bake's thread only.
  std::shared_ptr<const hover_preview::MinimapAssetCache> assets;
};

struct PreviewPopupPorts {
  // None while no game data is loaded: the tooltip then shows the caption alone.
  std::function<std::optional<PreviewSources>()> sources;
  std::shared_ptr<app::textures::TextureUploader> uploader;
  // Asks the GUI to draw again after a delay (any thread).
  std::function<void(std::chrono::nanoseconds)> repaint_after;
  // GUI time in seconds; ImGui's clock when empty.
  std::function<double()> now;
  hover_preview::PreviewBaker bake = hover_preview::render_replay_preview;
  // The GUI's fonts in this frame; ImGui's default font when empty.
  std::function<qh_collab_ui::FontResolver()> fonts;
};

// The listing's `preview_popup`: one preview cache, one animation clock and one picture for the whole program.
// GUI thread only.
[[nodiscard]] std::function<void(const listing::PreviewRequest&)> make_preview_popup(PreviewPopupPorts ports);

// The popup's state of a cache look-up; a ready preview counts its frames.
[[nodiscard]] state::listing::PreviewState preview_state(const hover_preview::PreviewLookup& lookup);

// The loaded game data as the bake reaches it: the registry's build of a replay's version, loaded on first use.
[[nodiscard]] std::shared_ptr<const hover_preview::PreviewGameData> registry_game_data(
    const data::game_data::GameDataRegistry& registry);

// Maps through the program's asset cache for `build` (the current build), with the build's icons and fonts; a
// map without a picture is unknown.
[[nodiscard]] std::shared_ptr<const hover_preview::MinimapAssetCache> cached_map_assets(
    replay::video_export::ExportAssetSource source, replay::video_export::BuildHandles build);

// The program's sources from its current build and asset cache; none without a build with game parameters.
[[nodiscard]] std::optional<PreviewSources> program_preview_sources(const data::game_data::GameDataRegistry& registry,
                                                                    replay::video_export::ExportAssetSource source);

}  // namespace quillhaven::ui::inspector::hover_preview
