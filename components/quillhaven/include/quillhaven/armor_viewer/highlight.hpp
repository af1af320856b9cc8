#pragma once
// Translucent overlay meshes that mark parts of a pane's ship: the plate under the pointer, or what the
// pane view asks for in a frame (a zone, a material group, a plate, hull parts, splash boxes). A mesh is
// built only when the request changes.

#include "dovuzeruro/export/meshes.hpp"
#include "dovuzeruro/models/geometry.hpp"
#include "quillhaven/armor_viewer/armor_scene.hpp"
#include "quillhaven/state/armor_viewer/highlight_target.hpp"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quillhaven::armor_viewer {

inline constexpr Vec4 kHighlightColor{1.0F, 1.0F, 1.0F, 0.35F};
inline constexpr Vec4 kSplashBoxHighlightColor{1.0F, 1.0F, 1.0F, 0.5F};

// The ship geometry highlights are made of.
struct HighlightSource {
  std::span<const InteractiveArmorMesh> armor_meshes;
  std::span<const dovuzeruro::model_export::HullMesh> hull_meshes;
  std::span<const dovuzeruro::models::SplashBox> splash_boxes;
};

// The boxes named in `names`, in the boxes' order, each at most once.
[[nodiscard]] std::vector<const dovuzeruro::models::SplashBox*> select_splash_boxes_by_name(
    std::span<const dovuzeruro::models::SplashBox> boxes, const std::vector<std::string>& names);

// The triangles of the target lifted 0.01 along their normals (splash boxes as edge quads). Hidden
// plates and groups are never highlighted; triangles that break the mesh's invariants are skipped.
[[nodiscard]] LineMesh build_highlight_mesh(const HighlightSource& source,
                                            const state::armor_viewer::HighlightTarget& target,
                                            const PlateFilter& filter);

// Uploads the plate's highlight as an overlay mesh.
[[nodiscard]] MeshId build_plate_highlight_mesh(viewport_3d::Viewport3d& viewport,
                                                std::span<const InteractiveArmorMesh> armor_meshes,
                                                const state::armor_viewer::PlateKey& key, const PlateFilter& filter,
                                                const Vec4& color = kHighlightColor);

// The highlight a pane shows: its target and the overlay mesh that draws it.
using ShownHighlight = std::pair<state::armor_viewer::HighlightTarget, MeshId>;

// Keeps the shown highlight equal to the request: nothing when they are equal, otherwise the old mesh
// goes and the new one (possibly empty) is uploaded.
void sync_highlight(std::optional<ShownHighlight>& highlight, viewport_3d::Viewport3d& viewport,
                    const HighlightSource& source, const std::optional<state::armor_viewer::HighlightTarget>& requested,
                    const PlateFilter& filter);

// The hovered plate and the overlay mesh that marks it.
using HoverHighlight = std::pair<state::armor_viewer::PlateKey, MeshId>;

// Follows the hovered plate: leaving it removes its mesh, a new one replaces it. Without a ship
// (`has_ship` false) the mesh is only removed.
void sync_hover_highlight(std::optional<HoverHighlight>& hover, viewport_3d::Viewport3d& viewport,
                          std::span<const InteractiveArmorMesh> armor_meshes, bool has_ship,
                          const std::optional<state::armor_viewer::PlateKey>& hovered, const PlateFilter& filter);

}  // namespace quillhaven::armor_viewer
