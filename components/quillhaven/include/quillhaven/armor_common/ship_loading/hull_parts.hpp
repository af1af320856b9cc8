#pragma once
// The hull, turret and other part meshes of a loaded ship as the viewport draws them: the visible parts,
// placed, lit, textured where a diffuse or camouflage image exists, with a brightness gain that evens out
// textures of different darkness, and see-through unless the hull is opaque. The GPU upload takes these.

#include "dovuzeruro/export/camo_composite.hpp"
#include "quillhaven/armor_common/armor_viewer_state/loaded_ship.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillhaven::armor_common::ship_loading {

// The gain of a textured part from the 95th percentile of the luminance of every 37th pixel: of the
// camouflage over its diffuse background when there is a camouflage, else of the diffuse alone.
float hull_brightness_gain(const armor_viewer_state::HullTexture* diffuse, const armor_viewer_state::HullTexture* camo);

struct HullPart {
  std::string name;
  std::vector<viewport_3d::Vertex> vertices;
  std::vector<std::uint32_t> indices;  // only triangles whose corners all exist
  bool opaque = false;
  bool textured = false;
  std::string texture_path;                                        // the cache key of its bind group when textured
  const armor_viewer_state::HullTexture* diffuse = nullptr;        // none: a white image stands in
  const dovuzeruro::model_export::CompositedCamo* camo = nullptr;  // with its UV scale and offset
};

// The parts of `visibility` shown (an empty map shows none), in hull mesh order; parts without indices
// are left out.
std::vector<HullPart> build_hull_parts(const armor_viewer_state::LoadedArmorShip& ship,
                                       const std::unordered_map<std::string, bool>& visibility, bool opaque);

}  // namespace quillhaven::armor_common::ship_loading
