#pragma once
// A pane's scene from its loaded ship and display options: the whole scene rebuilt into its viewport
// (with the tables picking reads), and the highlight it was asked for this frame.

#include "quillhaven/armor_common/armor_viewer_state/armor_pane.hpp"
#include "quillhaven/armor_viewer/armor_scene.hpp"
#include "quillhaven/armor_viewer/highlight.hpp"

#include <functional>
#include <optional>

namespace quillhaven::armor_viewer {

[[nodiscard]] ArmorSceneOptions scene_options(const armor_viewer_state::ArmorPane& pane);
[[nodiscard]] PlateFilter plate_filter(const armor_viewer_state::ArmorPane& pane);
[[nodiscard]] ArmorSceneShip scene_ship(const armor_viewer_state::LoadedArmorShip& ship);
[[nodiscard]] HighlightSource highlight_source(const armor_viewer_state::LoadedArmorShip& ship);

// Replaces the pane's whole scene: armor, plate edges, gaps, then the hull through `upload_hull_meshes`,
// the waterline, camera rings and the ship centre; fills plate_tables, gap_count, camera_rings and the
// two mesh lists, and forgets both highlights (their meshes went with the scene).
void build_overlay_lines(armor_viewer_state::ArmorPane& pane, const armor_viewer_state::LoadedArmorShip& ship,
                         const std::function<void(armor_viewer_state::ArmorPane&)>& upload_hull_meshes);

// The frame's requested highlight of a pane with a loaded ship.
void sync_pane_highlight(armor_viewer_state::ArmorPane& pane, const armor_viewer_state::LoadedArmorShip& ship,
                         const std::optional<HighlightTarget>& requested);

}  // namespace quillhaven::armor_viewer
