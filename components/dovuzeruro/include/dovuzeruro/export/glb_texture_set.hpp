#pragma once
// The textures a GLB export embeds: PNG bytes per material (keyed by the material file's name
// without ".mfm"), the camouflage variants with their own textures, and the UV transforms of both.

#include "dovuzeruro/export/camouflage.hpp"

#include <krev_core/string_map.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dovuzeruro::model_export {

using CamoTextureSet = krev_core::StringMap<std::vector<std::uint8_t>>;
using CamoUvMap = krev_core::StringMap<CamoUvTransform>;

struct CamoVariant {
  std::string name;  // the scheme's display name
  CamoTextureSet textures;
};

// Only transforms that are not the identity are stored.
struct GlbTextureSet {
  std::vector<CamoVariant> variants;
  CamoTextureSet textures;
  std::map<std::pair<std::size_t, std::string>, CamoUvTransform, std::less<>> variant_uv_transforms;
  CamoUvMap uv_transforms;
};

}  // namespace dovuzeruro::model_export
