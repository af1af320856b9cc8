#pragma once
// The panes' GPU side in the program: the scene built into each pane's viewport, its hull meshes uploaded
// with their textures, and the pane's 3D view drawn and steered by the pointer.

#include "quillhaven/armor_viewer/tab/armor_tab.hpp"

#include <memory>

namespace quillhaven::viewport_3d {
class Viewport3dRenderer;
}

namespace quillhaven::armor_viewer {

// Replaces the pane's hull meshes with the ship's visible parts, one texture group per texture path.
void rebuild_hull_meshes(armor_viewer_state::ArmorPane& pane, const armor_viewer_state::LoadedArmorShip& ship,
                         const viewport_3d::Viewport3dRenderer& renderer);

// The scene through the shared renderer, which must outlive it.
std::shared_ptr<armor_viewer_state::PaneScene> gpu_pane_scene(
    std::shared_ptr<const viewport_3d::Viewport3dRenderer> renderer);

// Renders the pane's viewport into the region and routes the pointer to its camera and plates; without a
// loaded ship, its status text.
void draw_pane_view(const PaneViewInputs& inputs, const viewport_3d::Viewport3dRenderer& renderer);

}  // namespace quillhaven::armor_viewer
