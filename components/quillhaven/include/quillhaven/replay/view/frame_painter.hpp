#pragma once
// Paints a renderer window's map frame with the annotation canvas's painter straight into the window's
// draw list in every GUI frame, so the frame stays sharp at every zoom and follows pan and zoom at once.

#include "qh_collab_ui/draw_commands/frame.hpp"
#include "qh_collab_ui/draw_commands/imgui_painter.hpp"
#include "qh_collab_ui/rendering/rendering.hpp"
#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/replay/view/map_view.hpp"

#include <functional>
#include <string>

namespace quillhaven::app::gui_setup {
struct AppliedFonts;
}

namespace quillhaven::replay::view {

// The atlas fonts as they are in this GUI frame (the game's font may arrive later).
using FrameFonts = std::function<qh_collab_ui::FontResolver()>;
// The current ImGui atlas's game and proportional fonts; ImGui's default font alone without `applied`.
qh_collab_ui::FontResolver atlas_fonts(const app::gui_setup::AppliedFonts* applied);

// One painter serves every renderer window, on the GUI thread.
FramePainter make_frame_painter(FrameFonts fonts);

// The painter's icon maps, built from a window's icon textures.
struct FrameIcons {
  qh_collab_ui::IconMap ships, planes, ship_outlines, buildings, consumables, ribbons, sub_ribbons, weapons, powerups;
  qh_collab_ui::IconTextureSet set(std::optional<qh_collab_ui::TextureRef> silhouette) const;
};
FrameIcons frame_icons(const app::textures::RendererIconTextures& textures);
qh_collab_ui::TextureRef texture_ref(const app::textures::GpuTexture& texture);

// The class icons of ship markers from a map of ship icon textures by icon name, keyed by species.
template <class TextureMap>
qh_collab_ui::ShipIconTextures class_icons(const TextureMap& ships) {
  qh_collab_ui::ShipIconTextures icons;
  for (const auto& ship_class : qh_collab_ui::kShipClasses) {
    const auto found = ships.find(std::string(ship_class.species));
    if (found == ships.end() || !found->second) continue;
    icons.emplace(std::string(ship_class.species), texture_ref(*found->second));
  }
  return icons;
}

// The map view's hover regions from the frame's hover records.
FramePaintResult paint_result(const qh_collab_ui::FrameDrawResult& drawn);

}  // namespace quillhaven::replay::view
