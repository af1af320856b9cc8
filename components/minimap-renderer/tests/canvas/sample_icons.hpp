#pragma once
// Every icon set the frame canvas draws, read from a build's files, at the sizes the drawing tests check.

#include "dovuzeruro/data/game_vfs.hpp"
#include "krev_minimap_renderer/assets/icons.hpp"
#include "krev_minimap_renderer/canvas/frame_canvas.hpp"

namespace draw_test {

inline krev_minimap_renderer::CanvasIcons sample_icons(const dovuzeruro::data::BuildVfs& vfs) {
  namespace assets = krev_minimap_renderer::assets;
  krev_minimap_renderer::CanvasIcons icons;
  icons.ship_icons = assets::load_minimap_ship_icons(vfs);
  icons.plane_icons = assets::load_minimap_plane_icons(vfs);
  icons.building_icons = assets::load_minimap_building_icons(vfs);
  icons.consumable_icons = assets::load_minimap_consumable_icons(vfs);
  icons.ribbon_icons = assets::load_minimap_ribbon_icons(vfs, assets::RibbonDirKind::Ribbons);
  icons.subribbon_icons = assets::load_minimap_ribbon_icons(vfs, assets::RibbonDirKind::SubRibbons);
  icons.death_cause_icons = assets::load_minimap_death_cause_icons(vfs, 18);
  icons.powerup_icons = assets::load_minimap_powerup_icons(vfs, 24);
  return icons;
}

}  // namespace draw_test
