#pragma once
// The panes' hull meshes uploaded with their textures.

#include "quillhaven/armor_viewer/tab/armor_tab.hpp"


namespace quillhaven::viewport_3d {
class Viewport3dRenderer;
}

namespace quillhaven::armor_viewer::tab {

// Replaces the pane's hull meshes with the ship's visible parts, one texture group per texture path.
void rebuild_hull_meshes(armor_common::armor_viewer_state::ArmorPane& pane,
                         const armor_common::armor_viewer_state::LoadedArmorShip& ship,
                         const viewport_3d::Viewport3dRenderer& renderer);

}  // namespace quillhaven::armor_viewer::tab
