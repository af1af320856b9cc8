/*
 * Replaces a pane's hull meshes in its viewport with ones built from the loaded ship's parts. The
 * pane's visibility map and opaque flag shape the part list, and the resulting mesh ids stay in
 * the pane so that the next rebuild can remove exactly those meshes.
 */
#include "quillhaven/armor_viewer/tab/gpu_pane.hpp"

#include "quillhaven/armor_common/ship_loading/hull_parts.hpp"
#include "quillhaven/viewport_3d/viewport.hpp"

#include <map>

namespace quillhaven::armor_viewer::tab {

namespace av = armor_common::armor_viewer_state;
namespace v3 = viewport_3d;

namespace {

constexpr std::array<std::uint8_t, 4> kWhite = {255, 255, 255, 255};

v3::RgbaImageView view_of(const av::HullTexture& image) { return {image.width, image.height, image.rgba}; }

}  // namespace

void rebuild_hull_meshes(av::ArmorPane& pane, const av::LoadedArmorShip& ship, const v3::Viewport3dRenderer& renderer) {
  for (const v3::MeshId id : pane.hull_mesh_ids) v3::remove_viewport_mesh(pane.viewport, id);
  pane.hull_mesh_ids.clear();
  std::map<std::string, std::shared_ptr<const v3::TextureBindGroup>> groups;
  for (const armor_common::ship_loading::HullPart& part :
       armor_common::ship_loading::build_hull_parts(ship, pane.hull_part_visibility, pane.hull_opaque)) {
    const v3::RenderLayer layer = part.opaque ? v3::RenderLayer::Normal : v3::RenderLayer::NoDepthWrite;
    v3::MeshId id = 0;
    if (part.textured) {
      // operator[] inserts a null pointer for a path met for the first time, so only the first
      // part with that path uploads its images; later parts with the same path share the bind
      // group.
      auto& group = groups[part.texture_path];
      if (!group) {
        // A part without a diffuse image still needs a hull texture to bind, so it gets a single
        // white pixel.
        const v3::RgbaImageView hull = part.diffuse ? view_of(*part.diffuse) : v3::RgbaImageView{1, 1, kWhite};
        std::optional<v3::CamoImage> camo;
        if (part.camo) {
          const auto& t = part.camo->uv_transform;
          camo = v3::CamoImage{view_of(part.camo->image), {t.scale_u, t.scale_v, t.offset_u, t.offset_v}};
        }
        group = v3::upload_viewport_textures(renderer, hull, camo);
      }
      id = v3::add_textured_mesh(pane.viewport, part.vertices, part.indices, layer, group);
    } else {
      id = v3::add_unpickable_mesh(pane.viewport, part.vertices, part.indices, layer);
    }
    if (auto mesh = pane.viewport.meshes.find(id); mesh != pane.viewport.meshes.end()) mesh->second.lit = true;
    pane.hull_mesh_ids.push_back(id);
  }
  pane.viewport.needs_redraw = true;
}

}  // namespace quillhaven::armor_viewer::tab
