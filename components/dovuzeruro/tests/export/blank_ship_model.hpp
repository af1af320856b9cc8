#pragma once
// A ship model with nothing in it yet, over the given file system; tests fill in its parts.

#include "dovuzeruro/export/ship.hpp"

#include <utility>

namespace blank_ship {

inline dovuzeruro::model_export::ShipModel model(dovuzeruro::data::GamePath vfs) {
  return {.hull_parts = {},
          .turret_models = {},
          .turrets = {},
          .misc_models = {},
          .misc_parts = {},
          .names = {},
          .camo_schemes = {},
          .hull_upgrade = {},
          .camo = {},
          .texture_request = {},
          .component_choices = {},
          .lod = 0,
          .textures = true,
          .keep_cracks = false,
          .contents = dovuzeruro::model_export::ExportContents::Mesh,
          .vfs = std::move(vfs),
          .assets_bin = {},
          .hull_armor = {},
          .hit_locations = {}};
}

}  // namespace blank_ship
